// Value holders that widgets bind to. Writing one from code updates every
// bound widget and runs no handler; a user's edit in a bound widget writes
// into it. They belong to the GUI thread, which debug builds check
// (gui_thread.h).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui/gui_thread.h"

namespace quillmere::gui {

template <typename T>
class Observable {
 public:
  using Listener = std::function<void(const T&)>;

  explicit Observable(T value = T{}) : value_(std::move(value)) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& get() const {
    expect_gui_thread();
    return value_;
  }

  // From code: every bound widget shows the new value.
  void set(T value) { store(std::move(value), nullptr); }

  // For the kit's backends. `bind` returns a key for `set_from_widget`: the
  // widget that reports a user's edit is not told of its own change again.
  std::size_t bind(Listener listener) {
    expect_gui_thread();
    listeners_.push_back(std::move(listener));
    return listeners_.size() - 1;
  }
  void set_from_widget(T value, std::size_t source) { store(std::move(value), &source); }

 private:
  void store(T value, const std::size_t* source) {
    expect_gui_thread();
    value_ = std::move(value);
    // A copy: a listener may be a widget that rebinds while being told.
    const T current = value_;
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
      if (source && *source == i) continue;
      listeners_[i](current);
    }
  }

  T value_;
  std::vector<Listener> listeners_;
};

using ObservableText = Observable<std::string>;
using ObservableNumber = Observable<double>;
using ObservableFlag = Observable<bool>;

}  // namespace quillmere::gui
