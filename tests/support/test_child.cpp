// qm_test_child: the program the tests start as a child. Its arguments are a
// sequence of commands, run in order:
//   args A B ...   print each following argument as lowercase hex of its
//                  UTF-8 bytes, one per line, to standard output, and stop
//   outhex HEX     write the bytes to standard output
//   errhex HEX     write the bytes to standard error
//   flood N        write N bytes to standard output and N to standard error,
//                  alternating in chunks of a few KiB, without waiting for a
//                  reader (the bytes of test::flood_text 'o' and 'e')
//   touch PATH     create an empty file (proof that the child ran)
//   linger PATH MS start a copy of this program that sleeps MS holding this
//                  one's standard output and error, and write its process
//                  id to PATH (a grandchild that outlives its parent)
//   sleep MS       sleep
//   fds            write to standard output how many descriptors above 2 it
//                  holds (POSIX; "-" elsewhere)
//   exit CODE      exit with that status
// With no commands it exits with status 0 at once. A bad command exits 100.
//
// On Windows the arguments are read with GetCommandLineW and
// CommandLineToArgvW, as ffmpeg.exe reads them, so the tests see exactly what
// ffmpeg would see.
#ifndef _WIN32
#include <fcntl.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; wide && i < count; ++i) {
    const int len = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(len > 0 ? len : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, s.data(), len, nullptr, nullptr);
    s.resize(s.size() - 1);  // the NUL
    out.push_back(s);
  }
  LocalFree(wide);
  return out;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "qm_test_child: %s\n", why.c_str());
  std::fflush(stderr);
  std::exit(100);
}

std::string from_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) fail("odd hex length");
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

#ifdef _WIN32
std::wstring wide(const std::string& text) {
  const int len = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(len > 0 ? len : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), len);
  out.resize(out.size() - 1);  // the NUL
  return out;
}
#endif

void write_file(const std::string& path, const std::string& bytes) {
#ifdef _WIN32
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail("cannot create " + path);
  DWORD written = 0;
  const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  if (!ok || written != bytes.size()) fail("cannot write " + path);
#else
  std::ofstream f(path, std::ios::binary);
  if (!f || !f.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush()) {
    fail("cannot write " + path);
  }
#endif
}

void write(std::FILE* f, const std::string& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fail("write failed");
  std::fflush(f);
}

// The copy inherits our standard handles, as a tool's helper process would,
// so our output stays open for as long as it sleeps.
unsigned long start_lingering_copy(const std::string& sleep_ms) {
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  const DWORD len = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (len == 0 || len == MAX_PATH) fail("cannot find own path");
  std::wstring command_line = L"\"" + std::wstring(self, len) + L"\" sleep " + wide(sleep_ms);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(self, command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &info)) {
    fail("cannot start the lingering copy");
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return info.dwProcessId;
#else
  char self[4096];
  const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) fail("cannot find own path");
  self[len] = '\0';
  std::string sleep_word = "sleep";
  std::string ms = sleep_ms;
  char* argv[] = {self, sleep_word.data(), ms.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) {
    fail("cannot start the lingering copy");
  }
  return static_cast<unsigned long>(pid);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> args = arguments(argc, argv);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& cmd = args[i];
    const auto operand = [&]() -> const std::string& {
      if (i + 1 >= args.size()) fail("missing operand for " + cmd);
      return args[++i];
    };
    if (cmd == "args") {
      for (++i; i < args.size(); ++i) {
        std::string line;
        for (const char c : args[i]) {
          char hex[3];
          std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
          line += hex;
        }
        line += '\n';
        write(stdout, line);
      }
      return 0;
    } else if (cmd == "outhex") {
      write(stdout, from_hex(operand()));
    } else if (cmd == "errhex") {
      write(stderr, from_hex(operand()));
    } else if (cmd == "flood") {
      const std::size_t n = std::stoul(operand());
      const std::string out = quillmere::test::flood_text('o', n);
      const std::string err = quillmere::test::flood_text('e', n);
      constexpr std::size_t kChunk = 4096;
      for (std::size_t at = 0; at < n; at += kChunk) {
        write(stdout, out.substr(at, kChunk));
        write(stderr, err.substr(at, kChunk));
      }
    } else if (cmd == "touch") {
      write_file(operand(), "");
    } else if (cmd == "linger") {
      const std::string& path = operand();
      write_file(path, std::to_string(start_lingering_copy(operand())));
    } else if (cmd == "fds") {
#ifdef _WIN32
      write(stdout, "-");
#else
      int open_fds = 0;
      for (int fd = 3; fd < 1024; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) ++open_fds;
      }
      write(stdout, std::to_string(open_fds));
#endif
    } else if (cmd == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(operand())));
    } else if (cmd == "exit") {
      const int code = std::stoi(operand());
      std::fflush(stdout);
      std::fflush(stderr);
      std::exit(code);
    } else {
      fail("unknown command " + cmd);
    }
  }
  return 0;
}
