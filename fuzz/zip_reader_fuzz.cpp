// libFuzzer target for our ZIP reader: every input is opened, listed and
// every member extracted below a root folder inside a sandbox. A crash, a
// sanitizer report, or a file created outside the root ends the run.
//
// Files are created by the reader through open(2); the build links with
// --wrap=open, so every creation is checked here before it happens. After
// each input the sandbox is walked as well, for folders made on the way.
#include <fcntl.h>
#include <stdarg.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/error.h"
#include "tools/zip_reader.h"

namespace fs = std::filesystem;

namespace {

fs::path sandbox() {
  static const fs::path dir = [] {
    const char* env = std::getenv("QM_FUZZ_SANDBOX");
    fs::path d = env && *env ? fs::path(env) : fs::temp_directory_path() / "qm_zip_fuzz";
    fs::create_directories(d);
    return fs::canonical(d);
  }();
  return dir;
}

// Three levels deep, so that a name climbing out with ".." lands in the
// sandbox, where the walk below sees it.
fs::path root() {
  return sandbox() / "a" / "b" / "root";
}
fs::path input() {
  return sandbox() / "input.zip";
}

bool inside(const fs::path& base, const fs::path& p) {
  const fs::path n = fs::absolute(p).lexically_normal();
  auto b = base.begin();
  auto i = n.begin();
  for (; b != base.end(); ++b, ++i) {
    if (i == n.end() || *b != *i) return false;
  }
  return true;
}

[[noreturn]] void escaped(const std::string& what) {
  std::fprintf(stderr, "zip_reader_fuzz: written outside the root: %s\n", what.c_str());
  std::abort();
}

void check_sandbox() {
  for (const auto& e : fs::recursive_directory_iterator(sandbox())) {
    const fs::path& p = e.path();
    if (p == input() || p == sandbox() / "a" || p == sandbox() / "a" / "b") continue;
    if (!inside(root(), p)) escaped(p.string());
  }
}

}  // namespace

extern "C" int __real_open(const char* path, int flags, ...);

extern "C" int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
    if (fs::path(path) != input() && !inside(root(), path)) escaped(path);
  }
  return __real_open(path, flags, mode);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream f(input(), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    quillmere::tools::ZipReader zip(input());
    for (std::size_t i = 0; i < zip.names().size(); ++i) {
      try {
        zip.extract(i, root());
      } catch (const quillmere::Error&) {
        // A refused member; the others are still tried.
      }
    }
  } catch (const quillmere::Error&) {
    // Not an archive we accept: a clear failure is the right outcome.
  }
  check_sandbox();
  std::error_code ec;
  fs::remove_all(sandbox() / "a", ec);
  return 0;
}
