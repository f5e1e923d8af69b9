// The queue that worker threads post closures into. The backends wake their
// event loop when a closure arrives and run the queue on the GUI thread; the
// order is the order of the post calls, across threads, because the queue,
// not the toolkit, keeps it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quillmere::gui {

class PostQueue {
 public:
  // `wake` is called (from the posting thread) after a closure is queued;
  // it must be safe from any thread and may be called more than once.
  explicit PostQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  // Returns at once. Dropped when the queue has been closed.
  void post(std::function<void()> closure);

  // GUI thread: runs what was queued when it was called, front first, each
  // closure through `run_guarded`. Closures posted meanwhile wait for the
  // next wake.
  void run_pending();

  // After this, posted closures are dropped: the loop has ended.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::function<void()> wake_;
  bool closed_ = false;
};

// What a worker keeps to reach the window: copyable, safe from any thread,
// harmless after the window has gone.
class Poster {
 public:
  Poster() = default;
  explicit Poster(std::shared_ptr<PostQueue> queue) : queue_(std::move(queue)) {}
  void operator()(std::function<void()> closure) const {
    if (queue_) queue_->post(std::move(closure));
  }

 private:
  std::shared_ptr<PostQueue> queue_;
};

// Runs a handler, timer or posted closure; a failure that escapes it is
// written to standard error and the loop carries on.
void run_guarded(const std::function<void()>& closure) noexcept;

}  // namespace quillmere::gui
