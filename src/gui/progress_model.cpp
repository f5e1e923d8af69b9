#include "gui/progress_model.h"

#include <algorithm>

namespace quillmere::gui {

void ProgressModel::set_value(int value) {
  value_ = std::clamp(value, 0, kMaximum);
}

void ProgressModel::start(int step_ms) {
  if (animating()) return;
  step_ms_ = step_ms > 0 ? step_ms : kDefaultStepMs;
}

// The value wraps at the maximum: 99 steps to 0, and a full bar to 1.
void ProgressModel::step() {
  value_ = (value_ + 1) % kMaximum;
}

}  // namespace quillmere::gui
