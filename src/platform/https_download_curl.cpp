/*
 * Implements https_get on libcurl. Each call sets up one easy handle with the HTTPS-only,
 * verification, timeout and redirect rules. The write callback on_body hands the body to the
 * receiver through a Transfer record that curl passes back to it. begin_if_needed tells the
 * receiver about the body once the status is known to be a success. A refused status or an
 * exception from the receiver stops the transfer and is recorded in the Transfer, and these
 * records are checked before curl's own result.
 */
#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>

#include "platform/environment.h"
#include "platform/https_download.h"
#include "platform/https_download_internal.h"

namespace quillmere::platform {

namespace {

struct Transfer {
  CURL* curl = nullptr;
  HttpsReceiver* receiver = nullptr;
  bool begun = false;
  // Non-zero once a status has been refused. Refusing makes curl report a write error, so this
  // field carries the real cause.
  long refused_status = 0;
  std::exception_ptr failure;
};

bool is_success(long status) {
  return status >= 200 && status < 300;
}

// The receiver is told of the body on its first bytes, when the final
// response's status and length are known; a body of a response that is not a
// success never reaches it.
bool begin_if_needed(Transfer& t) {
  if (t.begun) return true;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (!is_success(status)) {
    t.refused_status = status;
    return false;
  }
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  t.begun = true;
  // An unknown length, reported by curl as negative, is passed on as -1.
  t.receiver->begin(length >= 0 ? static_cast<std::int64_t>(length) : -1);
  return true;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Exceptions must not cross libcurl's C frames: kept and thrown again
  // after curl_easy_perform has returned.
  try {
    // Returning CURL_WRITEFUNC_ERROR makes curl_easy_perform abort the transfer with a write
    // error.
    if (!begin_if_needed(t)) return CURL_WRITEFUNC_ERROR;
    t.receiver->data(data, n);
    return n;
  } catch (...) {
    t.failure = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
}

std::string status_text(long status) {
  // A 3xx status that reaches this point is a redirect that was not followed; any other code gets
  // the plain status text.
  return download_failure_text(status >= 300 && status < 400 ? DownloadFailure::redirect_status
                                                             : DownloadFailure::http_status,
                               status);
}

DownloadFailure failure_of(CURLcode code, CURL* curl) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return DownloadFailure::name_not_found;
    case CURLE_COULDNT_CONNECT:
      return DownloadFailure::cannot_connect;
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME_T, &connected);
      // A timeout with an app-connect time of 0 came before the TLS handshake finished, so it
      // counts as no answer; a later timeout counts as a stall.
      return connected == 0 ? DownloadFailure::no_answer : DownloadFailure::stalled;
    }
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return DownloadFailure::bad_certificate;
    case CURLE_SSL_CONNECT_ERROR:
      return DownloadFailure::tls_failed;
    case CURLE_TOO_MANY_REDIRECTS:
      return DownloadFailure::too_many_redirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
      // With https the only allowed protocol, an unsupported protocol means the address or a
      // redirect target did not use HTTPS.
      return DownloadFailure::not_https_here_or_after;
    case CURLE_PARTIAL_FILE:
      return DownloadFailure::cut_short;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return DownloadFailure::interrupted;
    default:
      return DownloadFailure::other;
  }
}

std::string curl_text(CURLcode code, CURL* curl, const char* detail) {
  // curl's error buffer is preferred because it is more specific; when it is empty, the generic
  // text for the code is used.
  const std::string why = detail && *detail ? detail : curl_easy_strerror(code);
  return download_failure_text(failure_of(code, curl)) + " (" + why + ")";
}

}  // namespace

void https_get(const std::string& url, HttpsReceiver& receiver) {
  static std::once_flag curl_ready;
  // curl_global_init runs once per process, before the first handle is created.
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) fail_download(url, "o libcurl não pôde ser iniciado.");
  CURL* curl = handle.get();
  Transfer t;
  t.curl = curl;
  t.receiver = &receiver;
  // curl writes its error detail into this buffer during curl_easy_perform, so it must live until
  // that call returns.
  char detail[CURL_ERROR_SIZE] = {};
  const auto ca_file = get_env("SSL_CERT_FILE");

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // An unset or empty SSL_CERT_FILE leaves libcurl's default bundle in place.
  if (ca_file && !ca_file->empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file->c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  // Less than one byte a second over 60 s: a transfer that has stalled.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  // Keeps libcurl from using signals for its timeouts.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quillmere");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

  const CURLcode code = curl_easy_perform(curl);
  // The order matters: a receiver exception or a refused status also leaves curl with a
  // write-error code, so those two are reported first as the true cause.
  if (t.failure) std::rethrow_exception(t.failure);
  if (t.refused_status != 0) fail_download(url, status_text(t.refused_status));
  if (code != CURLE_OK) fail_download(url, curl_text(code, curl, detail));
  // An empty body never reaches on_body: its status is judged here.
  if (!begin_if_needed(t)) fail_download(url, status_text(t.refused_status));
}

}  // namespace quillmere::platform
