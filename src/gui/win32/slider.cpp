// The continuous slider: a trackbar over the shared scale's positions
// (slider_scale.h). The bound value keeps the exact double written by code;
// the trackbar only shows its nearest position. A user's move writes the
// position's value (exactly `from` at 0, exactly `to` at the end) and runs
// the command with it.
#include <optional>

#include "gui/slider_scale.h"
#include "gui/testing/driving.h"
#include "gui/win32/kit.h"

namespace quillmere::gui {

namespace {

class SliderNative final : public Control::Native {
 public:
  SliderNative(Window::Native& owner_window, ObservableNumber& value, double from, double to,
               std::function<void(double)> command)
      : Native(owner_window), value_(value), command_(std::move(command)), from_(from), to_(to) {
    // No tick marks, and a plain rectangular thumb (TBS_BOTH) rather than
    // one pointing at them: the value is a place on a line, not a mark.
    // https://learn.microsoft.com/windows/win32/controls/trackbar-control-styles
    create(TRACKBAR_CLASSW, L"", WS_TABSTOP | TBS_HORZ | TBS_NOTICKS | TBS_BOTH);
    send(TBM_SETRANGEMIN, FALSE, 0);
    // The arrow keys move by 1 %, Page Up/Down by 10 %.
    send(TBM_SETLINESIZE, 0, kSliderSteps / 100);
    send(TBM_SETPAGESIZE, 0, kSliderSteps / 10);
    show(value.get());
  }

  void bind() {
    key_ = value_.bind([this, token = token()](double v) {
      if (token.expired()) return;
      show(v);
      announce_value_soon();
    });
  }

  Size natural_size() const override {
    const UINT dpi = window.dpi;
    return {win32::scale(160, dpi), win32::scale(26, dpi)};
  }

  // Every scroll code but TB_ENDTRACK, which only closes a drag or a key
  // press whose moves were already reported; a code that leaves the thumb
  // where it was (TB_THUMBPOSITION after the last TB_THUMBTRACK, Home at
  // the start) changes nothing and runs nothing.
  // https://learn.microsoft.com/windows/win32/controls/trackbar-control-reference-notifications
  void on_hscroll(WORD code) override {
    if (updating_) return;
    double moved_to = 0;
    if (exact_move_) {
      moved_to = *exact_move_;
      exact_move_.reset();
      shown_ = current_position();
    } else {
      if (code == TB_ENDTRACK) return;
      const int position = current_position();
      if (position == shown_) return;
      shown_ = position;
      moved_to = value_at(position);
    }
    value_.set_from_widget(moved_to, key_);
    if (command_) run_guarded([this, moved_to] { command_(moved_to); });
    announce_value_soon();
  }

  // The trackbar moves to the nearest position and reports through the same
  // WM_HSCROLL its parent gets from a drag's end; the value written is the
  // clamped double itself, not the position's rounding of it, so that a test
  // can name exact values.
  void user_move(double v) {
    if (!alive() || !is_enabled()) return;
    const double clamped = clamp_to_range(v, from_, to_);
    const int position = position_of(clamped);
    updating_ = true;
    send(TBM_SETPOS, TRUE, position);
    updating_ = false;
    exact_move_ = clamped;
    notify_parent(WM_HSCROLL, TB_THUMBPOSITION, static_cast<WORD>(position));
    exact_move_.reset();
  }

  void set_range(double from, double to) {
    from_ = from;
    to_ = to;
    show(value_.get());
  }

  double from() const { return from_; }
  double to() const { return to_; }

 private:
  int current_position() const { return static_cast<int>(send(TBM_GETPOS)); }

  int position_of(double v) const { return slider_position(v, from_, to_); }
  double value_at(int position) const { return slider_value(position, from_, to_); }

  void show(double v) {
    shown_ = position_of(v);
    updating_ = true;
    // An empty range leaves nothing to move: no position past the start,
    // so neither a key nor a click carries the thumb away from it.
    send(TBM_SETRANGEMAX, FALSE, from_ == to_ ? 0 : kSliderSteps);
    send(TBM_SETPOS, TRUE, shown_);
    updating_ = false;
  }

  ObservableNumber& value_;
  std::size_t key_ = 0;
  std::function<void(double)> command_;
  double from_;
  double to_;
  int shown_ = 0;
  bool updating_ = false;
  std::optional<double> exact_move_;
};

SliderNative& slider_of(const Slider& slider) {
  return static_cast<SliderNative&>(slider.native());
}

}  // namespace

Slider& Frame::add_slider(const Cell& cell, ObservableNumber& value, double from, double to,
                          std::function<void(double)> command) {
  auto made = std::make_unique<SliderNative>(native_->window, value, from, to, std::move(command));
  SliderNative& native = *made;
  Slider& slider = native_->adopt<Slider>(cell, std::move(made));
  native.bind();
  return slider;
}

void Slider::set_range(double from, double to) {
  slider_of(*this).set_range(from, to);
}

double Slider::from() const {
  return slider_of(*this).from();
}

double Slider::to() const {
  return slider_of(*this).to();
}

void testing::move(Slider& slider, double value) {
  slider_of(slider).user_move(value);
}

}  // namespace quillmere::gui
