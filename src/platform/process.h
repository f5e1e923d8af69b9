// Child processes started from an argument list, without a shell and without
// a console window, with standard output and standard error captured as text.
//
// Windows: CreateProcessW with DETACHED_PROCESS (no console, so no console
// window either), the program's full path as the
// application name, an explicit handle inherit list. POSIX: posix_spawn with
// close-on-exec pipes. Standard input is the null device on both.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::platform {

struct ProcessResult {
  // The child's exit status. A child ended by a signal reports minus the
  // signal number on POSIX (terminate() gives -9); on Windows a child ended
  // by terminate() reports 1, and a crash its NTSTATUS code, which reads as
  // a negative number.
  int exit_code = 0;
  std::string out;  // UTF-8, line endings as line feeds
  std::string err;  // UTF-8, line endings as line feeds
};

class ChildProcess {
 public:
  // Starts argv[0] with the remaining elements as its arguments, each one
  // arriving as exactly one argument. Throws quillmere::Error (with the
  // operating system's message) when the program cannot be started; nothing
  // is started then. On Windows a .bat or .cmd program is refused, and so is
  // an argument list that windows_command_line refuses.
  static std::shared_ptr<ChildProcess> start(const std::vector<std::string>& argv);

  // A child whose exit wait() has not collected is ended (as terminate()
  // does) and waited for, so no zombie, handle or stray converter remains.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads both output streams at the same time until the child has exited
  // and what it wrote has been read, and returns its exit status. Call once,
  // from one thread; no time-out. A process the child started that keeps the
  // child's output open does not hold the wait (on Linux this needs kernel
  // 5.3's pidfd; without it the wait lasts until the output ends).
  // With `stdout_sink`, standard output goes to it as raw bytes in the
  // order they came, chunk by chunk, and is not kept: the result's `out` is
  // empty and memory stays the same however much the child writes.
  using OutputSink = std::function<void(std::string_view bytes)>;
  ProcessResult wait(const OutputSink& stdout_sink = nullptr);

  // Safe from any thread while another thread sits in wait().
  bool running();
  // Ends the child at once if it still runs (SIGKILL, TerminateProcess); a
  // no-op once it has ended.
  void terminate();

  struct Impl;

 private:
  explicit ChildProcess(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Starts the program and waits for it: the hidden tool run.
ProcessResult run_hidden(const std::vector<std::string>& argv);

// True for a program that Windows would hand to cmd.exe (".bat", ".cmd",
// also written "x.bat." or "x.bat "), whose command line cmd.exe parses by
// rules of its own. Such a program is never started.
bool is_batch_script(const std::string& program_path);

// Joins an argument list by the rules that CommandLineToArgvW and the C
// runtime use to split it again. The first element is the program's path and
// is only quoted. Throws quillmere::Error for an element holding a NUL, a
// program path holding a quotation mark, or a result longer than Windows
// accepts (32767 characters with the terminating NUL).
std::string windows_command_line(const std::vector<std::string>& argv);

}  // namespace quillmere::platform
