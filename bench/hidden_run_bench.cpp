// hidden_run_bench [RUNS] [PROGRAM]
//
// Prints what one hidden tool run (run_hidden: pipes for both streams, no
// window, output decoded) costs against starting the same trivial program
// directly and waiting for it. The program defaults to /bin/true, and on
// Windows to qm_test_child.exe of the tests, which does nothing without
// arguments.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/environment.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/process.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/text.h"
#else
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace {

using quillmere::platform::path_from_utf8;
using quillmere::platform::path_to_utf8;

std::string default_program() {
#ifdef _WIN32
  const auto bench_dir = path_from_utf8(quillmere::platform::executable_path()).parent_path();
  return path_to_utf8(bench_dir.parent_path() / "tests" / "qm_test_child.exe");
#else
  return "/bin/true";
#endif
}

// Starts the program with this process's own standard handles and waits.
void run_direct(const std::string& program) {
#ifdef _WIN32
  std::wstring application = quillmere::platform::to_wide(program);
  std::wstring command_line = L"\"" + application + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info)) {
    throw quillmere::Error("CreateProcessW failed: " + std::to_string(GetLastError()));
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
#else
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) throw quillmere::Error("posix_spawn failed: " + std::to_string(rc));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
#endif
}

double mean_ms(int runs, const std::function<void()>& once) {
  once();  // the first start pays for caches of the loader
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) once();
  const std::chrono::duration<double, std::milli> total = std::chrono::steady_clock::now() - start;
  return total.count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::string program = argc > 2 ? argv[2] : default_program();
  if (runs <= 0) {
    std::fprintf(stderr, "usage: hidden_run_bench [RUNS] [PROGRAM]\n");
    return 2;
  }
  try {
    // Alternate the two kinds in blocks so that a slow phase of the machine
    // does not fall on one side only.
    double hidden = 0;
    double direct = 0;
    constexpr int kBlocks = 4;
    const int per_block = runs / kBlocks > 0 ? runs / kBlocks : 1;
    for (int b = 0; b < kBlocks; ++b) {
      hidden += mean_ms(per_block, [&] {
        const auto r = quillmere::platform::run_hidden({program});
        if (r.exit_code != 0) throw quillmere::Error("exit code " + std::to_string(r.exit_code));
      });
      direct += mean_ms(per_block, [&] { run_direct(program); });
    }
    hidden /= kBlocks;
    direct /= kBlocks;
    std::printf("program:            %s\n", program.c_str());
    std::printf("runs of each kind:  %d\n", per_block * kBlocks);
    std::printf("run_hidden:         %.3f ms per run\n", hidden);
    std::printf("direct start+wait:  %.3f ms per run\n", direct);
    std::printf("ratio hidden/direct: %.2f\n", hidden / direct);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hidden_run_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
