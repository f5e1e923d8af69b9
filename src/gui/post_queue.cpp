#include "gui/post_queue.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace quillmere::gui {

void PostQueue::post(std::function<void()> closure) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    queue_.push_back(std::move(closure));
  }
  wake_();
}

void PostQueue::run_pending() {
  // One closure at a time from the front: a closure that opens a modal box
  // runs a nested loop, which drains the queue further, and the closures
  // still waiting here must not overtake those. Only what was queued at the
  // start runs now, so a closure that posts again cannot starve the loop.
  std::size_t budget;
  {
    std::lock_guard lock(mutex_);
    budget = queue_.size();
  }
  for (; budget > 0; --budget) {
    std::function<void()> closure;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      closure = std::move(queue_.front());
      queue_.pop_front();
    }
    run_guarded(closure);
  }
}

void PostQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  queue_.clear();
}

bool PostQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void run_guarded(const std::function<void()>& closure) noexcept {
  try {
    closure();
  } catch (const std::exception& e) {
    std::string line = "Quillmere: falha em um evento da janela: ";
    line += e.what();
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  } catch (...) {
    std::fputs("Quillmere: falha desconhecida em um evento da janela\n", stderr);
    std::fflush(stderr);
  }
}

}  // namespace quillmere::gui
