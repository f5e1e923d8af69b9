// Child processes on POSIX systems: posix_spawn from an argument list, both
// output pipes read with poll() by the waiting thread.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/error.h"
#include "platform/process.h"
#include "platform/process_presence.h"
#include "platform/system_error.h"
#include "platform/text.h"

extern char** environ;

namespace quillmere::platform {

namespace {

std::string os_message(int err) {
  return errno_text(err);
}

[[noreturn]] void throw_start_error(const std::string& program, int err) {
  throw Error("Não foi possível iniciar \"" + program + "\": " + os_message(err));
}

// A descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A close-on-exec pipe whose ends are both above the standard descriptors,
// so that the duplications onto 1 and 2 in the child never overwrite one
// another even when the parent runs with some of 0, 1, 2 closed.
void make_pipe(Fd& read_end, Fd& write_end, const std::string& program) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_start_error(program, errno);
  Fd ends[2] = {Fd(fds[0]), Fd(fds[1])};
  for (Fd& end : ends) {
    if (end.get() > STDERR_FILENO) continue;
    const int moved = ::fcntl(end.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) throw_start_error(program, errno);
    end = Fd(moved);
  }
  // Our end alone never blocks: once the child has exited, what it left in
  // the pipe is read without waiting for another holder of the write end.
  const int flags = ::fcntl(ends[0].get(), F_GETFL);
  if (flags < 0 || ::fcntl(ends[0].get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    throw_start_error(program, errno);
  }
  read_end = std::move(ends[0]);
  write_end = std::move(ends[1]);
}

class SpawnSetup {
 public:
  SpawnSetup() {
    if (posix_spawn_file_actions_init(&actions_) != 0) throw std::bad_alloc();
    if (posix_spawnattr_init(&attr_) != 0) {
      posix_spawn_file_actions_destroy(&actions_);
      throw std::bad_alloc();
    }
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// A descriptor that becomes readable when the child exits, so that one
// poll() sees the exit and the output together. Linux 5.3 and later; called
// through syscall() because older C libraries lack the wrapper. Without one
// (-1, an older kernel) the output is read to its end, which a process the
// child started and that keeps it open can put off indefinitely.
Fd open_exit_watch(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  return Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return Fd();
#endif
}

// Reads what the pipe holds at this moment and closes it: the child has
// exited, so all it wrote is already there, while a process it started may
// hold the write end for any length of time and even keep writing.
void drain(Fd& fd, std::string& bytes, char* buffer, std::size_t size) {
  int left = 0;
  if (::ioctl(fd.get(), FIONREAD, &left) != 0) left = 0;
  while (left > 0) {
    const ssize_t n = ::read(fd.get(), buffer, std::min(size, static_cast<std::size_t>(left)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    left -= static_cast<int>(n);
  }
  fd.reset();
}

// Exit status as this program reports it: the exit code, or minus the
// signal number for a child ended by a signal.
int exit_code_from_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

}  // namespace

struct ChildProcess::Impl {
  pid_t pid = -1;
  Fd out;
  Fd err;
  Fd exit_watch;

  // Guards reaped and exit_code. The pid stays ours until it is reaped; once
  // reaped the system may give it to another process, so nothing may signal
  // or query it after that.
  std::mutex mutex;
  bool reaped = false;
  int exit_code = -1;
  bool waited = false;

  // Collects the exit status; the caller holds the mutex.
  void reap_locked() {
    if (reaped) return;
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    reaped = true;
    // ECHILD: someone else in this process collected it (SIGCHLD ignored,
    // a stray waitpid(-1)); the status is lost.
    exit_code = r == pid ? exit_code_from_status(status) : -1;
  }

  // True when the child has ended, whether or not it has been reaped.
  bool ended_locked() {
    if (reaped) return true;
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return true;
    }
    return info.si_pid != 0;
  }
};

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::shared_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv) {
  if (argv.empty()) throw Error("Nenhum programa foi indicado para executar.");
  for (const std::string& arg : argv) {
    if (arg.find('\0') != std::string::npos) {
      throw Error("Um argumento contém um caractere nulo e não pode ser passado ao programa.");
    }
  }
  const std::string& program = argv[0];

  auto impl = std::make_unique<Impl>();
  Fd out_write;
  Fd err_write;
  make_pipe(impl->out, out_write, program);
  make_pipe(impl->err, err_write, program);

  SpawnSetup setup;
  int rc =
      posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions_, out_write.get(), 1);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions_, err_write.get(), 2);
  // Nothing else reaches the child: a file another thread opened without
  // close-on-exec (a library's, or a copy in progress) would otherwise stay
  // open in it, and in ffmpeg for as long as it runs.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3);
  // The child starts with no blocked signals and SIGPIPE at its default, as
  // if started from a shell, whatever this process's threads have set.
  sigset_t none;
  sigset_t pipe_signal;
  sigemptyset(&none);
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attr_, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attr_, &pipe_signal);
  if (rc == 0) {
    rc = posix_spawnattr_setflags(
        &setup.attr_, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  }
  if (rc != 0) throw_start_error(program, rc);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // glibc runs the child with vfork semantics and returns the error of a
  // failed exec here, so a program that cannot start never shows up as a
  // child's exit status.
  pid_t pid = -1;
  rc = posix_spawn(&pid, program.c_str(), &setup.actions_, &setup.attr_, args.data(), environ);
  if (rc != 0) throw_start_error(program, rc);
  impl->pid = pid;
  // Opened before anything can reap the child, so it cannot name another
  // process that was given the same id. Close-on-exec by itself.
  impl->exit_watch = open_exit_watch(pid);
  // Only the child may hold the write ends, or the reads would never end.
  out_write.reset();
  err_write.reset();
  return std::shared_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

ChildProcess::~ChildProcess() {
  Impl& p = *impl_;
  p.out.reset();
  p.err.reset();
  // A child whose exit was never collected is ended and collected here, so
  // that neither a zombie nor a stray converter outlives its owner.
  std::lock_guard lock(p.mutex);
  if (!p.reaped) {
    if (!p.ended_locked()) ::kill(p.pid, SIGKILL);
    p.reap_locked();
  }
}

ProcessResult ChildProcess::wait(const OutputSink& stdout_sink) {
  Impl& p = *impl_;
  if (p.waited) throw std::logic_error("ChildProcess::wait called twice");
  p.waited = true;

  // Both pipes are drained together: a child blocked writing to a full pipe
  // that nobody reads would never exit. The exit watch ends the reading as
  // soon as the child is gone, even while a process it started still holds
  // the pipes open.
  std::string bytes[2];
  Fd* fds[2] = {&p.out, &p.err};
  char buffer[65536];
  const auto hand_over = [&] {
    if (stdout_sink && !bytes[0].empty()) {
      stdout_sink(bytes[0]);
      bytes[0].clear();
    }
  };
  for (;;) {
    pollfd polls[3];
    nfds_t count = 0;
    int which[3];
    for (int i = 0; i < 2; ++i) {
      if (fds[i]->get() < 0) continue;
      polls[count] = pollfd{fds[i]->get(), POLLIN, 0};
      which[count] = i;
      ++count;
    }
    if (count == 0) break;
    if (p.exit_watch.get() >= 0) {
      polls[count] = pollfd{p.exit_watch.get(), POLLIN, 0};
      which[count] = -1;
      ++count;
    }
    if (::poll(polls, count, -1) < 0) {
      if (errno == EINTR) continue;
      throw Error(std::string("Falha ao ler a saída do programa: ") + os_message(errno));
    }
    bool exited = false;
    for (nfds_t k = 0; k < count; ++k) {
      if (polls[k].revents == 0) continue;
      if (which[k] < 0) {
        exited = true;
        continue;
      }
      Fd& fd = *fds[which[k]];
      const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n > 0) {
        bytes[which[k]].append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.reset();
      }
    }
    if (exited) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i]->get() >= 0) drain(*fds[i], bytes[i], buffer, sizeof buffer);
      }
    }
    hand_over();
  }

  // Sleep until the child has exited without collecting it, so that
  // terminate() and running() on another thread still see a valid pid; the
  // reaping itself happens under the mutex.
  siginfo_t info;
  int r;
  do {
    std::memset(&info, 0, sizeof info);
    r = ::waitid(P_PID, static_cast<id_t>(p.pid), &info, WEXITED | WNOWAIT);
  } while (r != 0 && errno == EINTR);

  ProcessResult result;
  {
    std::lock_guard lock(p.mutex);
    p.reap_locked();
    result.exit_code = p.exit_code;
  }
  result.out = decode_process_output(bytes[0]);
  result.err = decode_process_output(bytes[1]);
  return result;
}

bool ChildProcess::running() {
  std::lock_guard lock(impl_->mutex);
  return !impl_->ended_locked();
}

void ChildProcess::terminate() {
  std::lock_guard lock(impl_->mutex);
  // SIGKILL, like TerminateProcess on Windows: ffmpeg would otherwise take
  // its time to finish a file the user no longer wants.
  if (!impl_->ended_locked()) ::kill(impl_->pid, SIGKILL);
}

long current_process_id() noexcept {
  return static_cast<long>(::getpid());
}

bool process_exists(long pid) noexcept {
  if (pid <= 0) return false;
  // Signal 0 sends nothing; it only asks whether the process is there.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace quillmere::platform
