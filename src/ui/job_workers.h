// The window's background workers still running. Closing the window waits
// for them, a while, once it has ended their tools: each then removes the
// temporary files it made (a clip beside its output, a preview's folder, the
// download folder) before the program ends, instead of being cut off with
// its files left behind.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace quillmere::ui {

class JobWorkers {
 public:
  // One worker, counted while the token lives: made before its thread
  // starts, and held by the thread to its end. It keeps the count alive,
  // also when the window has gone before the worker ends.
  class Token {
   public:
    explicit Token(std::shared_ptr<JobWorkers> workers) : workers_(std::move(workers)) {
      workers_->started();
    }
    Token(Token&& other) noexcept = default;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    Token& operator=(Token&&) = delete;
    ~Token() {
      if (workers_) workers_->ended();
    }

   private:
    std::shared_ptr<JobWorkers> workers_;
  };

  // Waits until no worker runs, or `limit` has passed; true when none runs.
  bool wait_all(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return none_left_.wait_for(lock, limit, [this] { return running_ == 0; });
  }

 private:
  void started() {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  void ended() {
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    none_left_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable none_left_;
  std::size_t running_ = 0;
};

}  // namespace quillmere::ui
