// What a progress bar shows and when it moves, for both backends: the mode,
// the value, and the animation started with an interval. A backend keeps one
// of these, paints what it says after every change, and runs the timer that
// calls step().
#pragma once

namespace quillmere::gui {

class ProgressModel {
 public:
  static constexpr int kMaximum = 100;
  // The interval of a start() that names none, or names zero or less.
  static constexpr int kDefaultStepMs = 50;

  // A share of kMaximum (determinate), or a busy indicator (indeterminate).
  // A running animation goes on in the new mode with the same interval.
  void set_determinate(bool determinate) { determinate_ = determinate; }
  // Clamped to 0..kMaximum; kept, and shown again, while indeterminate.
  void set_value(int value);
  // A start while running changes nothing.
  void start(int step_ms);
  void stop() { step_ms_ = 0; }
  // One tick of the timer: the value goes up by one, and from 99 back to 0.
  void step();

  bool determinate() const { return determinate_; }
  int value() const { return value_; }
  bool animating() const { return step_ms_ > 0; }
  int step_ms() const { return step_ms_; }  // 0 when not animating

  // What the backend does with it. A determinate bar that is animating is
  // stepped by a timer every step_ms(); an indeterminate one shows the busy
  // indicator moving at that pace. An indeterminate bar that is not
  // animating stands still and empty until start().
  bool stepping() const { return animating() && determinate_; }
  bool busy() const { return animating() && !determinate_; }
  int shown_value() const { return determinate_ ? value_ : 0; }

 private:
  bool determinate_ = true;
  int value_ = 0;
  int step_ms_ = 0;
};

}  // namespace quillmere::gui
