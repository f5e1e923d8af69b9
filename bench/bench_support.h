// What the benchmark programs share: a program started directly, as a shell
// would start it, and the figures of a set of timings.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include "platform/process.h"
#include "platform/text.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
extern char** environ;
#endif

namespace quillmere::bench {

// Starts the program as a shell would, with no pipe, no hidden window and no
// handle list, and waits; true for exit 0. Standard output and error are
// inherited, or with `quiet` go to the null device.
inline bool run_direct(const std::vector<std::string>& args, bool quiet = false) {
#ifdef _WIN32
  std::wstring command_line = platform::to_wide(platform::windows_command_line(args));
  const std::wstring application = platform::to_wide(args.front());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE null_device = INVALID_HANDLE_VALUE;
  if (quiet) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    null_device = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                              nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = null_device;
    startup.hStdError = null_device;
  }
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr,
                                      TRUE, 0, nullptr, nullptr, &startup, &info);
  if (null_device != INVALID_HANDLE_VALUE) CloseHandle(null_device);
  if (!started) return false;
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  return code == 0;
#else
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

// Before a timed side, untimed: its target gone, so that every side writes
// a new file, and what the other side wrote on its way to the disk, so
// that its write-back does not land in this side's time.
inline void fresh_target(const std::filesystem::path& target) {
  std::error_code ignored;
  std::filesystem::remove(target, ignored);
#ifndef _WIN32
  ::sync();
#endif
}

// Seconds that `run` takes.
inline double seconds_of(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times two sides in turns, the order swapped every round, so that neither
// always runs first and a drift of the machine reaches both alike.
inline void in_turns(int rounds, const std::function<void()>& a, std::vector<double>& a_times,
                     const std::function<void()>& b, std::vector<double>& b_times) {
  for (int i = 0; i < rounds; ++i) {
    if (i % 2 == 0) {
      a_times.push_back(seconds_of(a));
      b_times.push_back(seconds_of(b));
    } else {
      b_times.push_back(seconds_of(b));
      a_times.push_back(seconds_of(a));
    }
  }
}

// The same with sides that time themselves (seconds), for a side with
// untimed steps of its own before or after the part measured.
inline void in_turns_timed(int rounds, const std::function<double()>& a,
                           std::vector<double>& a_times, const std::function<double()>& b,
                           std::vector<double>& b_times) {
  for (int i = 0; i < rounds; ++i) {
    if (i % 2 == 0) {
      a_times.push_back(a());
      b_times.push_back(b());
    } else {
      b_times.push_back(b());
      a_times.push_back(a());
    }
  }
}

struct Figures {
  double median, min, max;
};

// The median of the ratios a[i] / b[i] of the rounds, and their range.
inline Figures ratio_figures(const std::vector<double>& a, const std::vector<double>& b);

inline Figures figures(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  return {median, times.front(), times.back()};
}

inline Figures ratio_figures(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
  return figures(ratios);
}

}  // namespace quillmere::bench
