// Peak resident memory while downloading a 200 MB body from the local test
// server (tests/support/https_server.py), against the same process idle.
// The download streams to disk block by block, so the difference should stay
// well under 16 MB whatever the body's size. The Linux build (libcurl) starts
// the server itself; the Windows build (WinHTTP, peak working set) runs
// under wine against a server started from the Linux side, as the tests'
// fixture starts it (README.md, Benchmarks).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/environment.h"
#include "platform/https_download.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace fs = std::filesystem;
namespace qp = quillmere::platform;

#ifdef _WIN32
#include <windows.h>
// psapi.h needs the types of windows.h first.
#include <psapi.h>

#include "local_https.h"

namespace {

// Peak working set of this process so far, in kB. Windows keeps no way to
// start counting the peak again, so the figures are taken in order: idle,
// after a small warm-up, after the large body.
long peak_rss_kb() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

}  // namespace
#else
namespace {

// Peak resident set size of this process so far, in kB.
long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Starts counting the peak again from the present resident size.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace
#endif

int main() {
#ifdef _WIN32
  const long idle = peak_rss_kb();
  const quillmere::test::LocalHttps* server = quillmere::test::local_https();
  if (server == nullptr) {
    std::puts("download_memory_bench: start the local server first (README.md, Benchmarks)");
    return 1;
  }
  const fs::path file = fs::temp_directory_path() / "qm_download_memory_bench.bin";
  qp::download_to_file(server->url("bytes/1024"), file, {});
  const long warm = peak_rss_kb();
  std::int64_t blocks = 0;
  qp::download_to_file(server->url("bytes/" + std::to_string(200LL << 20)), file,
                       [&](std::int64_t b, std::int64_t, std::int64_t) { blocks = b; });
  const long peak = peak_rss_kb();
  std::printf("WinHTTP: body %lld bytes in %lld blocks\n",
              static_cast<long long>(fs::file_size(file)), static_cast<long long>(blocks));
  std::printf("peak working set idle: %ld kB; after a 1 kB warm-up: %ld kB\n", idle, warm);
  std::printf("peak working set after the 200 MB download: %ld kB\n", peak);
  std::printf("difference against idle: %.1f MB (goal < 16 MB); against warm-up: %.1f MB\n",
              static_cast<double>(peak - idle) / 1024.0, static_cast<double>(peak - warm) / 1024.0);
  fs::remove(file);
  return 0;
#else
  const fs::path state = fs::temp_directory_path() / "qm_download_memory_bench";
  const std::string script = QM_HTTPS_SERVER_SCRIPT;
  if (qp::run_hidden({"/usr/bin/python3", script, "start", state.string()}).exit_code != 0) {
    std::puts("download_memory_bench: the local server did not start");
    return 1;
  }
  std::map<std::string, std::string> info;
  std::ifstream f(state / "info.txt");
  for (std::string line; std::getline(f, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) info[line.substr(0, eq)] = line.substr(eq + 1);
  }
  qp::set_env("SSL_CERT_FILE", info["ca_pem"]);
  qp::set_env("no_proxy", std::string("127.0.0.1"));
  const std::string base = "https://127.0.0.1:" + info["https_port"] + "/bytes/";
  const fs::path file = state / "body.bin";

  const long idle = peak_rss_kb();
  // One small transfer first, so that what libcurl and OpenSSL set up once
  // is told apart from what grows with the body.
  qp::download_to_file(base + "1024", file, {});
  const long warm = peak_rss_kb();
  reset_peak();
  const long before = peak_rss_kb();
  std::int64_t blocks = 0;
  qp::download_to_file(base + std::to_string(200LL << 20), file,
                       [&](std::int64_t b, std::int64_t, std::int64_t) { blocks = b; });
  const long peak = peak_rss_kb();
  std::printf("body: %lld bytes in %lld blocks\n", static_cast<long long>(fs::file_size(file)),
              static_cast<long long>(blocks));
  std::printf("peak RSS idle: %ld kB; after a 1 kB warm-up: %ld kB\n", idle, warm);
  std::printf("peak RSS during the 200 MB download: %ld kB (from %ld kB)\n", peak, before);
  std::printf("difference against idle: %.1f MB (goal < 16 MB); against warm-up: %.1f MB\n",
              static_cast<double>(std::max(peak, warm) - idle) / 1024.0,
              static_cast<double>(peak - before) / 1024.0);
  qp::run_hidden({"/usr/bin/python3", script, "stop", state.string()});
  fs::remove_all(state);
  return 0;
#endif
}
