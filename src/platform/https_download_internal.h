// What the two HTTPS clients share: their limits, the kinds of failure a
// user is told about, and the words for each, so that a download fails with
// the same text whichever client ran it.
#pragma once

#include <string>

namespace quillmere::platform {

inline constexpr long kConnectSeconds = 30;
inline constexpr long kStallSeconds = 60;
inline constexpr long kMaxRedirects = 10;

enum class DownloadFailure {
  name_not_found,
  cannot_connect,
  no_answer,             // nothing within kConnectSeconds
  stalled,               // no byte for kStallSeconds
  no_answer_or_stalled,  // for a client that cannot tell the two apart
  bad_certificate,
  tls_failed,
  tls_failed_or_certificate,  // where a refused certificate looks like any TLS failure
  too_many_redirects,
  redirect_not_followed,  // too many, or to a place without HTTPS
  not_https,              // the address itself
  not_https_here_or_after,
  cut_short,
  interrupted,
  http_status,              // a response that is no success
  redirect_status,          // a redirect the client did not follow
  redirect_without_target,  // a redirect with no Location
  other,
};

// The words for `failure`, ending in a full stop; `http_status` is the code
// the three status kinds name.
std::string download_failure_text(DownloadFailure failure, long http_status = 0);

// Throws quillmere::Error "Falha no download de <url>: <why>".
[[noreturn]] void fail_download(const std::string& url, const std::string& why);

}  // namespace quillmere::platform
