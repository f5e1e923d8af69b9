/*
 * Debug builds keep one mutex-guarded record of the window thread and the count of live windows;
 * claims set and release it, checks compare against it, and a mismatch aborts with a message on
 * standard error.
 */
#include "gui/gui_thread.h"

#ifndef NDEBUG

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace quillmere::gui {

namespace {

struct Owner {
  std::mutex mutex;
  std::thread::id thread;
  int windows = 0;
};

// Function-local static: made on first use, shared by every claim and check.
Owner& owner() {
  static Owner instance;
  return instance;
}

[[noreturn]] void stop(const char* what) {
  std::fputs("Quillmere: ", stderr);
  std::fputs(what, stderr);
  std::fputs(" fora da linha de execução da janela\n", stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void expect_gui_thread() {
  Owner& o = owner();
  std::lock_guard lock(o.mutex);
  if (o.windows > 0 && o.thread != std::this_thread::get_id()) {
    stop("widget ou valor observável usado");
  }
}

GuiThreadClaim::GuiThreadClaim() {
  Owner& o = owner();
  std::lock_guard lock(o.mutex);
  if (o.windows == 0) {
    o.thread = std::this_thread::get_id();
  } else if (o.thread != std::this_thread::get_id()) {
    stop("janela criada");
  }
  ++o.windows;
}

GuiThreadClaim::~GuiThreadClaim() {
  Owner& o = owner();
  std::lock_guard lock(o.mutex);
  // The last claim's release clears the owner, so a later window may start on any thread.
  if (--o.windows == 0) o.thread = {};
}

}  // namespace quillmere::gui

#endif
