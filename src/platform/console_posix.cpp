#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/console.h"
#include "platform/system_error.h"

namespace quillmere::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool is_terminal(Stream stream) {
  return ::isatty(stream == Stream::out ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

std::optional<std::string> write_text(Stream stream, std::string_view utf8) {
  const int fd = stream == Stream::out ? STDOUT_FILENO : STDERR_FILENO;
  while (!utf8.empty()) {
    const ssize_t n = ::write(fd, utf8.data(), utf8.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing without an error would repeat for ever.
    if (n <= 0) return errno_text(n < 0 ? errno : EIO);
    utf8.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

namespace {

// The signal handler may only post; the waiting thread does the work.
sem_t interrupted;

extern "C" void post_interrupt(int) {
  sem_post(&interrupted);
}

}  // namespace

void on_interrupt(std::function<void()> handler) {
  sem_init(&interrupted, 0, 0);
  std::thread([handler = std::move(handler)] {
    while (sem_wait(&interrupted) != 0) {
    }
    handler();
  }).detach();
  struct sigaction action {};
  action.sa_handler = post_interrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
  }
  // Writing to a terminal that has gone must fail, not end the program
  // before it has cleaned up.
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace quillmere::platform
