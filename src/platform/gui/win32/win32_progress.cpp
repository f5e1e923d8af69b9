// The progress bar: determinate (PBS_SMOOTH, 0..100) or indeterminate
// (PBS_MARQUEE). start() animates: the marquee in indeterminate mode; in
// determinate mode a timer steps the value by one, wrapping at 100, as Tk's
// ttk::progressbar start does. The kit's accessors report this state, not
// what the control happens to paint.
// https://learn.microsoft.com/windows/win32/controls/pbm-setmarquee
#include <algorithm>

#include "platform/gui/win32/win32_kit.h"

namespace quillmere::gui {

namespace {

constexpr int kMaximum = 100;

// Keeps mode, value and step interval itself, so the accessors report this state; the control only
// receives what it should paint.
class ProgressNative final : public Control::Native {
 public:
  explicit ProgressNative(Window::Native& owner_window) : Native(owner_window) {
    create(PROGRESS_CLASSW, L"", PBS_SMOOTH);
    send(PBM_SETRANGE32, 0, kMaximum);
    send(PBM_SETPOS, 0);
  }

  // The step timer's callback captures `this`, so the timer is stopped together with the object.
  ~ProgressNative() override { window.stop_timer(step_timer_); }

  Size natural_size() const override {
    const UINT dpi = window.dpi;
    // A nominal 160 by 16, scaled by win32::scale for the window's dpi.
    return {win32::scale(160, dpi), win32::scale(16, dpi)};
  }

  void set_mode(bool determinate) {
    if (determinate == determinate_) return;
    // The animation carries over to the new mode.
    const int running_ms = step_ms_;
    stop();
    determinate_ = determinate;
    if (hwnd != nullptr) {
      auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
      // Only PBS_MARQUEE is toggled; PBS_SMOOTH and every other style bit is kept.
      style = determinate ? (style & ~static_cast<DWORD>(PBS_MARQUEE)) : (style | PBS_MARQUEE);
      SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
      // The kept value_ is pushed back to the control, because it took no positions while in
      // marquee mode.
      if (determinate) send(PBM_SETPOS, static_cast<WPARAM>(value_));
      InvalidateRect(hwnd, nullptr, TRUE);
    }
    // Restarting in the new mode starts the timer or the marquee, whichever that mode needs.
    if (running_ms > 0) start(running_ms);
  }

  void set_value(int value) {
    value_ = std::clamp(value, 0, kMaximum);
    if (determinate_) send(PBM_SETPOS, static_cast<WPARAM>(value_));
  }

  void start(int step_ms) {
    if (step_ms_ > 0) return;
    // A non-positive interval takes the kit's default, so step_ms_ > 0 always marks a running
    // animation. A second start while running is ignored and keeps the first interval.
    step_ms_ = step_ms > 0 ? step_ms : ProgressBar::kDefaultStepMs;
    if (determinate_) {
      step_timer_ = window.start_timer(
          step_ms_, [this] { step(); }, true);
    } else {
      // In marquee mode step_ms_ becomes the marquee's update interval in milliseconds.
      send(PBM_SETMARQUEE, TRUE, static_cast<LPARAM>(step_ms_));
    }
  }

  void stop() {
    if (step_ms_ == 0) return;
    if (determinate_) {
      window.stop_timer(step_timer_);
      step_timer_ = 0;
    } else {
      send(PBM_SETMARQUEE, FALSE, 0);
    }
    step_ms_ = 0;
  }

  bool determinate() const { return determinate_; }
  int value() const { return value_; }
  int step_ms() const { return step_ms_; }

 private:
  // Wraps after 99: 99 + 1 gives 0, so stepping never leaves the bar at 100.
  void step() { set_value(value_ + 1 >= kMaximum ? value_ + 1 - kMaximum : value_ + 1); }

  bool determinate_ = true;
  int value_ = 0;
  int step_ms_ = 0;  // 0: not animating
  UINT_PTR step_timer_ = 0;
};

ProgressNative& progress_of(const ProgressBar& bar) {
  return static_cast<ProgressNative&>(bar.native());
}

}  // namespace

ProgressBar& Frame::add_progress(const Cell& cell) {
  return native_->adopt<ProgressBar>(cell, std::make_unique<ProgressNative>(native_->window));
}

void ProgressBar::set_determinate() {
  progress_of(*this).set_mode(true);
}
void ProgressBar::set_indeterminate() {
  progress_of(*this).set_mode(false);
}
void ProgressBar::set_value(int value) {
  progress_of(*this).set_value(value);
}
void ProgressBar::start(int step_ms) {
  progress_of(*this).start(step_ms);
}
void ProgressBar::stop() {
  progress_of(*this).stop();
}
bool ProgressBar::determinate() const {
  return progress_of(*this).determinate();
}
int ProgressBar::value() const {
  return progress_of(*this).value();
}
bool ProgressBar::animating() const {
  // Animating is read from a non-zero interval; there is no separate flag.
  return progress_of(*this).step_ms() > 0;
}
int ProgressBar::step_ms() const {
  return progress_of(*this).step_ms();
}

}  // namespace quillmere::gui
