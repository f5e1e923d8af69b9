#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quillmere::platform {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> child(std::vector<std::string> commands) {
  commands.insert(commands.begin(), test::test_child_path());
  return commands;
}

// Waits until the child has created `marker`, that is, until it runs our
// code. Under wine a child killed while it is still being set up can leave
// its console host behind holding the child's end of the pipes, so the
// tests end only children that are fully started.
void wait_for_file(const std::string& marker) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(path_from_utf8(marker)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(std::filesystem::exists(path_from_utf8(marker))) << marker;
}

#ifdef _WIN32
constexpr int kTerminatedExitCode = 1;
#else
constexpr int kTerminatedExitCode = -SIGKILL;
#endif

TEST(Process, ExitStatusIsReported) {
  for (const int code : {0, 1, 3, 255}) {
    EXPECT_EQ(run_hidden(child({"exit", std::to_string(code)})).exit_code, code) << code;
  }
}

TEST(Process, OutputAndErrorAreCapturedSeparately) {
  // "out\n", "err\n", "o2"
  const ProcessResult r = run_hidden(
      child({"outhex", "6f75740a", "errhex", "6572720a", "outhex", "6f32", "exit", "7"}));
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_EQ(r.out, "out\no2");
  EXPECT_EQ(r.err, "err\n");
}

TEST(Process, FloodOnBothStreamsDoesNotStall) {
  // Far beyond any pipe buffer: if one stream were read only after the
  // other, the child would block forever on the unread one.
  constexpr std::size_t kSize = 8 * 1024 * 1024 + 123;
  const auto p = ChildProcess::start(child({"flood", std::to_string(kSize)}));
  auto waiting = std::async(std::launch::async, [&] { return p->wait(); });
  if (waiting.wait_for(120s) != std::future_status::ready) {
    p->terminate();
    FAIL() << "the child stalled writing its output";
  }
  const ProcessResult r = waiting.get();
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.out.size(), kSize);
  ASSERT_EQ(r.err.size(), kSize);
  EXPECT_TRUE(r.out == test::flood_text('o', kSize));
  EXPECT_TRUE(r.err == test::flood_text('e', kSize));
}

// Raw samples streamed from a child: every byte once, in order, none kept
// in the result, and the other stream still read beside them.
TEST(Process, StandardOutputCanStreamToASink) {
  constexpr std::size_t kSize = 3 * 1024 * 1024 + 77;
  const auto p = ChildProcess::start(child({"flood", std::to_string(kSize)}));
  std::string streamed;
  std::size_t largest_chunk = 0;
  const ProcessResult r = p->wait([&](std::string_view bytes) {
    streamed.append(bytes);
    largest_chunk = std::max(largest_chunk, bytes.size());
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(streamed == test::flood_text('o', kSize));
  EXPECT_TRUE(r.err == test::flood_text('e', kSize));
  EXPECT_LE(largest_chunk, 1024u * 1024u);  // handed over as it comes, not gathered
}

#ifndef _WIN32
// A file this process holds open without close-on-exec, as a library or a
// copy in progress on another thread may, never reaches a child.
TEST(Process, AChildInheritsNoDescriptorBeyondItsThreeStreams) {
  const test::TempDir dir;
  const std::string path = platform::path_to_utf8(dir.path() / "aberto.txt");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  const ProcessResult r = run_hidden(child({"fds"}));
  ::close(fd);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "0");
}
#endif

TEST(Process, OutputIsDecodedAsText) {
  // "a\r\nb\rc" and "ação\r\n" in UTF-8
  const ProcessResult r =
      run_hidden(child({"outhex", "610d0a620d63", "errhex", "61c3a7c3a36f0d0a"}));
  EXPECT_EQ(r.out, "a\nb\nc");
  EXPECT_EQ(r.err, "a\xC3\xA7\xC3\xA3o\n");
}

TEST(Process, CharacterSplitAcrossWritesIsKept) {
  // The two halves of "ç" reach the pipe in separate writes, a while apart.
  const ProcessResult r = run_hidden(child({"outhex", "61c3", "sleep", "100", "outhex", "a762"}));
  EXPECT_EQ(r.out,
            "a\xC3\xA7"
            "b");
}

TEST(Process, InvalidUtf8Output) {
  // "Música" in Latin-1, as an older tool in a Western locale would write it.
  const ProcessResult r = run_hidden(child({"outhex", "4dfa73696361"}));
#ifdef _WIN32
  if (GetACP() != 1252) GTEST_SKIP() << "expects code page 1252, not " << GetACP();
  EXPECT_EQ(r.out, "M\xC3\xBAsica");
#else
  EXPECT_EQ(r.out, "M\xEF\xBF\xBDsica");
#endif
}

// What a message says for an error: the program's own words for the
// common causes, the system's for the rest.
#ifndef _WIN32
std::string system_text(int err) {
  switch (err) {
    case ENOENT:
      return "o arquivo ou a pasta não existe";
    case EACCES:
      return "permissão negada";
    default:
      return std::strerror(err);
  }
}
#endif

TEST(Process, ProgramThatCannotStartThrows) {
  const test::TempDir dir;
  const std::string missing = dir.file("no such program");
  const std::string folder = dir.file("a folder");
  std::filesystem::create_directory(path_from_utf8(folder));
  const std::string text_file = dir.file("notes.txt");
  test::write_file(path_from_utf8(text_file), "just some text\n");

  struct Case {
    const char* name;
    std::string path;
    int os_error;  // POSIX errno of the failed exec
  };
  std::vector<Case> cases = {
      {"missing", missing, ENOENT},
      {"folder", folder, EACCES},
      {"text file", text_file, EACCES},
  };
#ifndef _WIN32
  const std::string executable_text = dir.file("runnable notes.txt");
  test::write_file(path_from_utf8(executable_text), "just some text\n");
  ::chmod(executable_text.c_str(), 0755);
  cases.push_back({"text file marked executable", executable_text, ENOEXEC});
  const std::string locked_program = dir.file("locked child");
  std::filesystem::copy_file(path_from_utf8(test::test_child_path()),
                             path_from_utf8(locked_program));
  ::chmod(locked_program.c_str(), 0644);
  if (::geteuid() != 0)
    cases.push_back({"program without execute permission", locked_program, EACCES});
#endif

  for (const auto& c : cases) {
    try {
      ChildProcess::start({c.path, "exit", "0"});
      ADD_FAILURE() << c.name << ": started";
    } catch (const Error& e) {
      const std::string message = e.what();
      const std::string prefix = "N\xC3\xA3o foi poss\xC3\xADvel iniciar \"" + c.path + "\": ";
      ASSERT_EQ(message.rfind(prefix, 0), 0u) << c.name << ": " << message;
      const std::string os_text = message.substr(prefix.size());
      EXPECT_FALSE(os_text.empty()) << c.name;
      EXPECT_EQ(os_text.find('\n'), std::string::npos) << c.name << ": " << os_text;
#ifndef _WIN32
      EXPECT_EQ(os_text, system_text(c.os_error)) << c.name;
#endif
    }
    EXPECT_THROW(run_hidden({c.path}), Error) << c.name;
  }
#ifndef _WIN32
  // No child was left behind by any failed start.
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
#endif
}

TEST(Process, RunningBeforeAndAfterExit) {
  const auto p = ChildProcess::start(child({"sleep", "300", "exit", "4"}));
  EXPECT_TRUE(p->running());
  // Ended but not yet collected still counts as not running.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (p->running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(p->running());
  EXPECT_EQ(p->wait().exit_code, 4);
  EXPECT_FALSE(p->running());
  p->terminate();  // after the exit was collected: nothing to do
  EXPECT_FALSE(p->running());
}

TEST(Process, TerminateFromAnotherThreadEndsWait) {
  const test::TempDir dir;
  const std::string ready = dir.file("ready");
  const auto p =
      ChildProcess::start(child({"outhex", "61", "touch", ready, "sleep", "30000", "exit", "0"}));
  auto waiting = std::async(std::launch::async, [&] { return p->wait(); });
  wait_for_file(ready);
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
  EXPECT_TRUE(p->running());
  p->terminate();
  ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
  const ProcessResult r = waiting.get();
  EXPECT_EQ(r.exit_code, kTerminatedExitCode);
  EXPECT_EQ(r.out, "a");
  EXPECT_FALSE(p->running());
  p->terminate();
  EXPECT_FALSE(p->running());
}

TEST(Process, TerminateRacingWithExitIsHarmless) {
  // Children that exit on their own while another thread keeps calling
  // terminate() and running(): each must end with its own status or the
  // termination code, never hang or touch a reaped process.
  for (int i = 0; i < 20; ++i) {
    const auto p = ChildProcess::start(child({"exit", "5"}));
    std::atomic<bool> stop{false};
    std::thread poker([&] {
      while (!stop) {
        p->running();
        p->terminate();
      }
    });
    const int code = p->wait().exit_code;
    stop = true;
    poker.join();
    EXPECT_TRUE(code == 5 || code == kTerminatedExitCode) << code;
  }
}

// A child started on one thread must not inherit the pipe ends of a child
// started at the same moment on another: the quick child's output would then
// stay open for as long as the sleeper lives, and its wait would hang.
TEST(Process, PipesDoNotLeakIntoOtherChildren) {
  constexpr int kRounds = 20;
  const test::TempDir dir;
  for (int round = 0; round < kRounds; ++round) {
    const std::string ready = dir.file("ready " + std::to_string(round));
    std::promise<std::shared_ptr<ChildProcess>> sleeper_started;
    std::thread sleeper_thread([&] {
      try {
        sleeper_started.set_value(ChildProcess::start(child({"touch", ready, "sleep", "30000"})));
      } catch (...) {
        sleeper_started.set_exception(std::current_exception());
      }
    });
    auto quick = std::async(std::launch::async, [&] {
      return run_hidden(child({"outhex", "6f6b", "exit", "0"}));
    });
    const auto status = quick.wait_for(20s);
    sleeper_thread.join();
    const auto sleeper = sleeper_started.get_future().get();
    EXPECT_EQ(status, std::future_status::ready) << "round " << round;
    wait_for_file(ready);
    sleeper->terminate();
    sleeper->wait();
    if (status != std::future_status::ready) {
      quick.wait();
      return;
    }
    EXPECT_EQ(quick.get().out, "ok");
  }
}

// The process a child started with "linger" and left running with the
// child's output open, found through the id the child wrote and ended when
// the test is done, whatever the outcome.
class Grandchild {
 public:
  explicit Grandchild(std::string pid_file) : pid_file_(std::move(pid_file)) {}
  ~Grandchild() { end(); }
  Grandchild(const Grandchild&) = delete;
  Grandchild& operator=(const Grandchild&) = delete;

  // True once the child has named it and while it runs.
  bool running() {
    if (!find()) return false;
#ifdef _WIN32
    return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
#else
    return ::kill(pid_, 0) == 0;
#endif
  }

  void end() {
    if (!find()) return;
#ifdef _WIN32
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
    process_ = nullptr;
#else
    ::kill(pid_, SIGKILL);
    pid_ = -1;
#endif
    ended_ = true;
  }

 private:
  bool find() {
    if (ended_) return false;
#ifdef _WIN32
    if (process_) return true;
#else
    if (pid_ > 0) return true;
#endif
    if (!std::filesystem::exists(path_from_utf8(pid_file_))) return false;
    const unsigned long id = std::stoul(test::read_file(path_from_utf8(pid_file_)));
#ifdef _WIN32
    process_ = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    return process_ != nullptr;
#else
    pid_ = static_cast<pid_t>(id);
    return true;
#endif
  }

  std::string pid_file_;
  bool ended_ = false;
#ifdef _WIN32
  HANDLE process_ = nullptr;
#else
  pid_t pid_ = -1;
#endif
};

// Wine's own helper processes and a tool's long-lived helpers inherit the
// child's output and keep it open: the child's exit and its output must
// still come back at once, not when the last holder lets go.
TEST(Process, OutputHeldOpenByAGrandchildDoesNotDelayWait) {
  constexpr std::size_t kSize = 8 * 1024 * 1024 + 123;
  const test::TempDir dir;
  const std::string pid_file = dir.file("grandchild");
  Grandchild grandchild(pid_file);
  // "tail" after the flood, so a drain that stops early shows.
  const auto p =
      ChildProcess::start(child({"linger", pid_file, "600000", "flood", std::to_string(kSize),
                                 "outhex", "7461696c", "exit", "3"}));
  auto waiting = std::async(std::launch::async, [&] { return p->wait(); });
  if (waiting.wait_for(120s) != std::future_status::ready) {
    grandchild.end();
    p->terminate();
    FAIL() << "wait() waited for the grandchild";
  }
  const ProcessResult r = waiting.get();
  EXPECT_TRUE(grandchild.running()) << "the grandchild no longer held the output";
  EXPECT_EQ(r.exit_code, 3) << r.err.substr(0, 200);
  ASSERT_EQ(r.out.size(), kSize + 4);
  ASSERT_EQ(r.err.size(), kSize);
  EXPECT_TRUE(r.out == test::flood_text('o', kSize) + "tail");
  EXPECT_TRUE(r.err == test::flood_text('e', kSize));
}

// Cancelling a conversion whose tool left a helper behind.
TEST(Process, TerminateEndsWaitWhileAGrandchildHoldsTheOutput) {
  const test::TempDir dir;
  const std::string pid_file = dir.file("grandchild");
  const std::string ready = dir.file("ready");
  Grandchild grandchild(pid_file);
  const auto p = ChildProcess::start(
      child({"linger", pid_file, "600000", "outhex", "61", "touch", ready, "sleep", "30000"}));
  auto waiting = std::async(std::launch::async, [&] { return p->wait(); });
  wait_for_file(ready);
  p->terminate();
  if (waiting.wait_for(20s) != std::future_status::ready) {
    grandchild.end();
    FAIL() << "wait() waited for the grandchild";
  }
  const ProcessResult r = waiting.get();
  EXPECT_TRUE(grandchild.running()) << "the grandchild no longer held the output";
  EXPECT_EQ(r.exit_code, kTerminatedExitCode);
  EXPECT_EQ(r.out, "a");
}

TEST(Process, DestroyingWithoutWaitEndsTheChild) {
  const test::TempDir dir;
  const std::string marker = dir.file("late");
  const auto started = std::chrono::steady_clock::now();
  {
    auto p = ChildProcess::start(child({"sleep", "2000", "touch", marker}));
    EXPECT_TRUE(p->running());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
#ifndef _WIN32
  // Ended and collected: no zombie is left.
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
#endif
  std::this_thread::sleep_for(2500ms);
  EXPECT_FALSE(std::filesystem::exists(path_from_utf8(marker)));
}

#ifndef _WIN32
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}
#endif

TEST(Process, NoDescriptorsOrHandlesLeak) {
  // Warm up whatever the runtime opens once (thread pools, locale files).
  const test::TempDir dir;
  const auto start_sleeper = [&](int n) {
    const std::string ready = dir.file("ready " + std::to_string(n));
    const auto p = ChildProcess::start(child({"touch", ready, "sleep", "10000"}));
    wait_for_file(ready);
    return p;
  };
  run_hidden(child({"exit", "0"}));
  start_sleeper(-1);
#ifdef _WIN32
  DWORD before = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
#else
  const std::size_t before = open_descriptors();
#endif
  for (int i = 0; i < 10; ++i) {
    run_hidden(child({"outhex", "78", "exit", "0"}));
    start_sleeper(i);  // destroyed unwaited
    EXPECT_THROW(run_hidden({test::test_child_path() + ".missing"}), Error);
  }
#ifdef _WIN32
  DWORD after = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
  EXPECT_EQ(after, before);
#else
  EXPECT_EQ(open_descriptors(), before);
#endif
}

TEST(Process, BatchScriptsAreRecognised) {
  struct Case {
    const char* path;
    bool batch;
  };
  const std::vector<Case> cases = {
      {R"(C:\x\run.bat)", true},
      {R"(C:\x\run.CMD)", true},
      {"run.Bat", true},
      {"x.bat.", true},
      {"x.bat  ", true},
      {"x.cmd. .", true},
      {"/tmp/a folder/x.bat", true},
      {R"(C:\x\ffmpeg.exe)", false},
      {"x.bat.exe", false},
      {"x.batch", false},
      {"bat", false},
      {".bat", true},
      {R"(C:\x.bat\ffmpeg.exe)", false},
      {"", false},
      {"x.cmdx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_batch_script(c.path), c.batch) << c.path;
}

#ifdef _WIN32
TEST(Process, BatchScriptsAreNeverStarted) {
  const test::TempDir dir;
  const std::string marker = dir.file("ran");
  for (const char* name : {"x.bat", "y.CMD"}) {
    test::write_file(dir.path() / name, "@echo off\r\necho ran > \"" + marker + "\"\r\n");
  }
  // "x.bat." and "y.CMD " open the same files.
  for (const std::string& name :
       {std::string("x.bat"), std::string("x.bat."), std::string("y.CMD"), std::string("y.CMD ")}) {
    try {
      run_hidden({dir.file(name), "a&b"});
      ADD_FAILURE() << name << ": started";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(".bat e .cmd"), std::string::npos) << e.what();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(path_from_utf8(marker)));
}
#endif

}  // namespace
}  // namespace quillmere::platform
