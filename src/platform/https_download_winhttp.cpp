/*
 * Downloads a URL over HTTPS with WinHTTP, handing the body to an HttpsReceiver block by block.
 * https_get opens one session, then for each hop parses the address with crack, opens a connection
 * and a request, sets the user's proxy by hand when the session could not use the automatic one,
 * and follows 3xx answers itself through resolve until a 2xx arrives. Every failure ends in
 * fail_download with the shared words, WinHTTP error codes being mapped by failure_of and followed
 * by the system message. Each WinHTTP handle lives in a Handle, so leaving a hop by redirect or by
 * exception closes it.
 */
#include <windows.h>
// winhttp.h needs the types of windows.h first.
#include <winhttp.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/https_download.h"
#include "platform/https_download_internal.h"
#include "platform/text.h"
#include "platform/win32_message.h"

namespace quillmere::platform {

namespace {

// Milliseconds for WinHttpSetTimeouts: 30 seconds become 30000.
constexpr int kConnectMs = static_cast<int>(kConnectSeconds * 1000);
constexpr int kStallMs = static_cast<int>(kStallSeconds * 1000);

// Owns one HINTERNET and closes it when the scope ends; copying is deleted so no handle is closed
// twice.
struct Handle {
  HINTERNET h = nullptr;
  explicit Handle(HINTERNET handle) : h(handle) {}
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// WinHTTP reports one timeout for both a silent connect and a stalled transfer, so it maps to the
// kind that names both; unlisted codes become `other`.
DownloadFailure failure_of(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return DownloadFailure::name_not_found;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return DownloadFailure::cannot_connect;
    case ERROR_WINHTTP_TIMEOUT:
      return DownloadFailure::no_answer_or_stalled;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return DownloadFailure::bad_certificate;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      // wine reports a refused certificate this way too.
      return DownloadFailure::tls_failed_or_certificate;
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return DownloadFailure::redirect_not_followed;
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return DownloadFailure::interrupted;
    default:
      return DownloadFailure::other;
  }
}

// The shared words, then the system's own message for the code, looked up in winhttp.dll because
// the code belongs to that module.
std::string error_text(DWORD code) {
  return download_failure_text(failure_of(code)) + " (" + win32_message(code, L"winhttp.dll") + ")";
}

// Reads GetLastError, so it must be called straight after the failing WinHTTP call, before
// anything else can change it.
[[noreturn]] void fail_last(const std::string& url) {
  fail_download(url, error_text(GetLastError()));
}

// The session follows the user's proxy configuration, automatic proxy
// included. Systems (and wine) without WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
// get the same from the user's settings read by hand, per request.
HINTERNET open_session(bool& automatic) {
  // `automatic` is left true only when the session with automatic proxy opened; https_get reads it
  // to decide whether each request needs apply_user_proxy.
  automatic = true;
  HINTERNET session = WinHttpOpen(L"Quillmere", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session) return session;
  automatic = false;
  return WinHttpOpen(L"Quillmere", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                     WINHTTP_NO_PROXY_BYPASS, 0);
}

void apply_user_proxy(HINTERNET session, HINTERNET request, const std::wstring& url) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&ie)) return;  // no settings: direct
  WINHTTP_PROXY_INFO info{};
  bool have = false;
  // A configuration script address wins over auto-detection; when neither gives an answer, the
  // fixed proxy from the settings is used if there is one, and otherwise the request goes direct.
  if (ie.fAutoDetect || ie.lpszAutoConfigUrl) {
    WINHTTP_AUTOPROXY_OPTIONS auto_options{};
    if (ie.lpszAutoConfigUrl) {
      auto_options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
      auto_options.lpszAutoConfigUrl = ie.lpszAutoConfigUrl;
    } else {
      auto_options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
      auto_options.dwAutoDetectFlags =
          WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    auto_options.fAutoLogonIfChallenged = TRUE;
    have = WinHttpGetProxyForUrl(session, url.c_str(), &auto_options, &info) != FALSE;
  }
  if (!have && ie.lpszProxy) {
    info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    info.lpszProxy = ie.lpszProxy;
    info.lpszProxyBypass = ie.lpszProxyBypass;
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
    info.lpszProxy = nullptr;  // still owned by `ie`
    info.lpszProxyBypass = nullptr;
  } else if (have) {
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
  }
  // Left here are only the strings WinHttpGetProxyForUrl allocated, since the named-proxy branch
  // cleared the ones borrowed from `ie`; the `ie` strings are freed separately below.
  if (info.lpszProxy) GlobalFree(info.lpszProxy);
  if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
  if (ie.lpszAutoConfigUrl) GlobalFree(ie.lpszAutoConfigUrl);
  if (ie.lpszProxy) GlobalFree(ie.lpszProxy);
  if (ie.lpszProxyBypass) GlobalFree(ie.lpszProxyBypass);
}

// The first call only learns the size in bytes; the buffer gets one extra character for the
// terminator, and the second call's size (bytes written) trims the string to the text.
std::wstring query_text(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  text.resize(size / sizeof(wchar_t));
  return text;
}

// The announced length, or -1 when there is none or it is not a plain number.
std::int64_t content_length(HINTERNET request) {
  // A transfer encoding means any Content-Length is not the body's length.
  if (!query_text(request, WINHTTP_QUERY_TRANSFER_ENCODING).empty()) return -1;
  const std::wstring text = query_text(request, WINHTTP_QUERY_CONTENT_LENGTH);
  // At most 18 digits keeps value below 10^18, inside int64's range, so the loop cannot overflow.
  if (text.empty() || text.size() > 18) return -1;
  std::int64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return -1;
    value = value * 10 + (c - L'0');
  }
  return value;
}

struct Target {
  bool https = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query
};

// Lengths of -1 make WinHttpCrackUrl point into `url` instead of copying; on failure the default
// Target has https false, so an unparsable address fails as not HTTPS.
Target crack(const std::wstring& url) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  Target t;
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return t;
  t.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  t.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  t.port = parts.nPort;
  t.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  t.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (t.path.empty()) t.path = L"/";
  return t;
}

// A Location header against the URL it came from: absolute, scheme-relative
// ("//host/x"), absolute path ("/x") or relative path ("x").
std::wstring resolve(const std::wstring& base, const std::wstring& location) {
  // A colon before any slash marks a scheme: "a:b/c" is returned as it is, while in "x/y:z" the
  // colon comes after a slash and the text is relative.
  const std::size_t colon = location.find(L':');
  const std::size_t slash = location.find(L'/');
  if (colon != std::wstring::npos && (slash == std::wstring::npos || colon < slash)) {
    return location;  // has a scheme of its own
  }
  const std::size_t scheme_end = base.find(L"://");
  if (location.starts_with(L"//")) return base.substr(0, scheme_end + 1) + location;
  const std::size_t host_end = base.find(L'/', scheme_end + 3);
  const std::wstring origin = base.substr(0, host_end);
  if (location.starts_with(L"/")) return origin + location;
  std::wstring dir = host_end == std::wstring::npos ? L"/" : base.substr(host_end);
  dir = dir.substr(0, dir.find_first_of(L"?#"));
  dir = dir.substr(0, dir.rfind(L'/') + 1);
  return origin + dir + location;
}

}  // namespace

void https_get(const std::string& url, HttpsReceiver& receiver) {
  bool automatic = false;
  Handle session(open_session(automatic));
  if (!session.h) fail_last(url);
  // Name resolution gets 0, which WinHTTP takes as no limit; connecting gets kConnectMs, sending
  // and receiving kStallMs each.
  WinHttpSetTimeouts(session.h, 0, kConnectMs, kStallMs, kStallMs);

  // Redirects are followed here rather than by WinHTTP, so that the target's
  // scheme is checked before anything is sent to it and the limit is ours,
  // the same on every Windows version and under wine.
  std::wstring current = to_wide(url);
  // `redirects` counts the hops already followed; with kMaxRedirects 10, ten redirects are
  // followed and an eleventh fails.
  for (DWORD redirects = 0;; ++redirects) {
    const Target target = crack(current);
    // Checked before connecting, so nothing goes to a plain-HTTP target; only the first address
    // reports not_https.
    if (!target.https) {
      fail_download(
          url, download_failure_text(redirects == 0 ? DownloadFailure::not_https
                                                    : DownloadFailure::not_https_here_or_after));
    }
    // Connection and request are made anew each hop and closed on `continue`, as the host and port
    // may change.
    Handle connection(WinHttpConnect(session.h, target.host.c_str(), target.port, 0));
    if (!connection.h) fail_last(url);
    Handle request(WinHttpOpenRequest(connection.h, L"GET", target.path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      WINHTTP_FLAG_SECURE));
    if (!request.h) fail_last(url);
    if (!automatic) apply_user_proxy(session.h, request.h, current);
    // With WinHTTP's own redirects off, a 3xx comes back here so the target's scheme and the count
    // stay under this loop.
    DWORD features = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request.h, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
    if (!WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                            0, 0) ||
        !WinHttpReceiveResponse(request.h, nullptr)) {
      fail_last(url);
    }

    DWORD status = 0;
    DWORD status_size = sizeof status;
    if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                             WINHTTP_NO_HEADER_INDEX)) {
      fail_last(url);
    }
    // Only these five codes are followed; any other status outside 200-299, such as 304, fails
    // below as an HTTP status.
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
      const std::wstring location = query_text(request.h, WINHTTP_QUERY_LOCATION);
      if (location.empty()) {
        fail_download(url, download_failure_text(DownloadFailure::redirect_without_target,
                                                 static_cast<long>(status)));
      }
      if (redirects == static_cast<DWORD>(kMaxRedirects)) {
        fail_download(url, download_failure_text(DownloadFailure::too_many_redirects));
      }
      current = resolve(current, location);
      continue;
    }
    if (status < 200 || status >= 300) {
      fail_download(url,
                    download_failure_text(DownloadFailure::http_status, static_cast<long>(status)));
    }

    // The receiver learns the announced length, or -1, before any data arrives.
    receiver.begin(content_length(request.h));
    std::vector<char> buffer(static_cast<std::size_t>(DOWNLOAD_BLOCK_SIZE));
    for (;;) {
      DWORD got = 0;
      if (!WinHttpReadData(request.h, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
        fail_last(url);
      }
      // A read of zero bytes marks the end of the body; returning closes every handle.
      if (got == 0) return;
      receiver.data(buffer.data(), got);
    }
  }
}

}  // namespace quillmere::platform
