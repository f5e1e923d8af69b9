// What the benchmark programs share: a program started directly, as a shell
// would start it (POSIX only), and the figures of a set of timings.
#pragma once

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
extern char** environ;
#endif

namespace quillmere::bench {

#ifndef _WIN32
// Starts the program with inherited output and waits; true for exit 0.
inline bool run_direct(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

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

struct Figures {
  double median, min, max;
};

inline Figures figures(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  return {median, times.front(), times.back()};
}

}  // namespace quillmere::bench
