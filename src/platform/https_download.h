// HTTPS downloads: libcurl on Linux, WinHTTP on Windows.
//
// Both builds behave alike: GET only; redirects followed, at most 10, and
// never to anything but HTTPS; the system's proxy settings honoured (the
// user's configuration with automatic proxy on Windows, the standard proxy
// variables on Linux); the server's certificate always verified against the
// system's authorities (on Linux the file named by SSL_CERT_FILE replaces
// libcurl's bundle, as it does for programs built on OpenSSL). A response
// that is not a success after the redirects fails. The connection must be
// made within 30 s and the transfer fails after 60 s without a byte; the
// whole transfer has no limit, slow links are real.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace quillmere::platform {

// The nominal block: the body reaches the file and the hook in blocks of
// this size, the last one shorter.
constexpr std::int64_t DOWNLOAD_BLOCK_SIZE = 64 * 1024;

// Called once with 0 blocks when the body begins, then once after each block
// has been written, always with DOWNLOAD_BLOCK_SIZE and the announced length
// of the body ("Content-Length"), or -1 when none was announced.
using DownloadHook =
    std::function<void(std::int64_t blocks, std::int64_t block_size, std::int64_t total_size)>;
// Sees each block as it is written, before the hook; for a digest taken in
// the same pass.
using BlockObserver = std::function<void(const char* data, std::size_t size)>;

// Downloads `url` into `file` (created, or emptied first, once a successful
// response has arrived: a failure before that leaves no file). A body that
// ends short of its announced length fails after what came has been written.
void download_to_file(const std::string& url, const std::filesystem::path& file,
                      const DownloadHook& hook, const BlockObserver& observer = {});

// Downloads a small body into memory; a body larger than `max_bytes` fails.
std::string download_to_memory(const std::string& url, std::size_t max_bytes);

// What the platform's client hands the body to. begin() comes once, after
// the final response has been found successful, and before any data().
class HttpsReceiver {
 public:
  virtual ~HttpsReceiver() = default;
  virtual void begin(std::int64_t total_size) = 0;
  virtual void data(const char* bytes, std::size_t size) = 0;
};

// The platform's client: the GET with the rules above. Throws
// quillmere::Error with a Portuguese text; an exception thrown by the
// receiver passes through unchanged.
void https_get(const std::string& url, HttpsReceiver& receiver);

}  // namespace quillmere::platform
