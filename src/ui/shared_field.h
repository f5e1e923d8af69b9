// A field that a worker thread and the GUI thread both read and write. Each
// single read and each single write is atomic; a caller that needs the value
// twice reads it once and keeps the copy.
#pragma once

#include <mutex>
#include <utility>

namespace quillmere::ui {

template <typename T>
class SharedField {
 public:
  explicit SharedField(T value = T{}) : value_(std::move(value)) {}
  SharedField(const SharedField&) = delete;
  SharedField& operator=(const SharedField&) = delete;

  T load() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void store(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_;
};

}  // namespace quillmere::ui
