// Widgets and observable values belong to the GUI thread: the thread that
// made the window. Debug builds check every use and stop the program at the
// first one from another thread, saying so on standard error, so that a
// worker that writes to the window instead of posting is caught where it
// does it. Release builds check nothing and keep nothing.
#pragma once

#include <memory>
#include <utility>

namespace quillmere::gui {

#ifdef NDEBUG

inline void expect_gui_thread() {}

struct GuiThreadClaim {};

#else

// Stops the program when a window lives and this is not its thread.
void expect_gui_thread();

// Held by each window for its whole life. While one is held, its thread is
// the GUI thread; a second window made on another thread meanwhile stops
// the program as well.
class GuiThreadClaim {
 public:
  GuiThreadClaim();
  ~GuiThreadClaim();
  GuiThreadClaim(const GuiThreadClaim&) = delete;
  GuiThreadClaim& operator=(const GuiThreadClaim&) = delete;
};

#endif

// The backend's data of a window, frame or control: every way in checks
// the thread, so that no backend function can forget to.
template <typename T>
class GuiOwned {
 public:
  explicit GuiOwned(std::unique_ptr<T> owned) : owned_(std::move(owned)) {}
  ~GuiOwned() { expect_gui_thread(); }
  GuiOwned(const GuiOwned&) = delete;
  GuiOwned& operator=(const GuiOwned&) = delete;

  T* operator->() const {
    expect_gui_thread();
    return owned_.get();
  }
  T& operator*() const {
    expect_gui_thread();
    return *owned_;
  }
  // Without the check: only for what any thread may do (Window::post).
  T& from_any_thread() const { return *owned_; }

 private:
  std::unique_ptr<T> owned_;
};

}  // namespace quillmere::gui
