// Stands in for ffprobe or ffmpeg when a test needs a tool that answers in a
// set way: it writes QM_FAKE_OUT to standard output and QM_FAKE_ERR to
// standard error (both as given, "\n" escapes turned into line feeds), then
// exits with QM_FAKE_EXIT (0 when unset), after sleeping QM_FAKE_SLEEP_MS
// milliseconds when that is set (a render that takes its time). When
// QM_FAKE_ARGS_FILE is set, it first writes its arguments there, one per line.
// When QM_FAKE_COPY is set, after the sleep it copies that file's bytes to
// its last argument, as ffmpeg writes its output there (a "file:" URL names
// the file after it, as for ffmpeg). When QM_FAKE_PID_FILE
// is set (POSIX), it writes its own and its parent's process ids there first.
// When QM_FAKE_PID_DIR is set, it first makes an empty file there named by
// its own process id, so that a test sees every run of it. When
// QM_FAKE_HOLD is set, before the sleep it writes that text into its last
// argument (unless that is "-", standard output) and keeps the file open
// until it exits, as ffmpeg holds the file it is writing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
#ifndef _WIN32
  if (const std::string pid_file = env("QM_FAKE_PID_FILE"); !pid_file.empty()) {
    if (FILE* f = std::fopen(pid_file.c_str(), "wb")) {
      std::fprintf(f, "%ld %ld\n", static_cast<long>(getpid()), static_cast<long>(getppid()));
      std::fclose(f);
    }
  }
#endif
  if (const std::string pid_dir = env("QM_FAKE_PID_DIR"); !pid_dir.empty()) {
#ifdef _WIN32
    const long pid = _getpid();
#else
    const long pid = static_cast<long>(getpid());
#endif
    if (FILE* f = std::fopen((pid_dir + "/" + std::to_string(pid)).c_str(), "wb")) std::fclose(f);
  }
  const std::string out = unescape(env("QM_FAKE_OUT"));
  const std::string err = unescape(env("QM_FAKE_ERR"));
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  // The arguments come last, so a test that sees the file knows that the
  // messages are written.
  if (const std::string args_file = env("QM_FAKE_ARGS_FILE"); !args_file.empty()) {
    if (FILE* f = std::fopen(args_file.c_str(), "wb")) {
      for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fclose(f);
    }
  }
  // The last argument as the file ffmpeg would write.
  std::string output = argc > 1 ? argv[argc - 1] : "";
  if (output.rfind("file:", 0) == 0) output.erase(0, 5);
  FILE* held = nullptr;
  if (const std::string hold = env("QM_FAKE_HOLD"); !hold.empty() && argc > 1) {
    if (output != "-" && (held = std::fopen(output.c_str(), "wb"))) {
      std::fwrite(hold.data(), 1, hold.size(), held);
      std::fflush(held);
    }
  }
  if (const std::string sleep_ms = env("QM_FAKE_SLEEP_MS"); !sleep_ms.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(sleep_ms.c_str())));
  }
  if (const std::string copy = env("QM_FAKE_COPY"); !copy.empty() && argc > 1) {
    FILE* from = std::fopen(copy.c_str(), "rb");
    FILE* to = std::fopen(output.c_str(), "wb");
    char block[4096];
    std::size_t n = 0;
    while (from != nullptr && to != nullptr && (n = std::fread(block, 1, sizeof block, from)) > 0) {
      std::fwrite(block, 1, n, to);
    }
    if (from != nullptr) std::fclose(from);
    if (to != nullptr) std::fclose(to);
  }
  if (held != nullptr) std::fclose(held);
  const std::string code = env("QM_FAKE_EXIT");
  return code.empty() ? 0 : std::atoi(code.c_str());
}
