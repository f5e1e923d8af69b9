// Requests of one kind of which only the latest counts: each new one (a
// press of "Play", a newly chosen input) takes the next number, and a worker
// holding an older number never writes its result. The mutex makes each
// "still current? then write" one step against a newer request.
#pragma once

#include <cstdint>
#include <mutex>

namespace quillmere::ui {

class Generation {
 public:
  // A new request; those before it stop counting. `also` runs in the same
  // step, so that no worker sees the new number without what it sets.
  template <class Also>
  std::uint64_t next(Also also) {
    std::lock_guard lock(mutex_);
    also();
    return ++current_;
  }
  std::uint64_t next() {
    return next([] {});
  }

  bool is_current(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    return generation == current_;
  }

  // Runs `write` only while `generation` is the latest request.
  template <class Write>
  bool if_current(std::uint64_t generation, Write write) {
    std::lock_guard lock(mutex_);
    if (generation != current_) return false;
    write();
    return true;
  }

 private:
  std::mutex mutex_;
  std::uint64_t current_ = 0;
};

}  // namespace quillmere::ui
