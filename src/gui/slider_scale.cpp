/*
 * Maps doubles in [from, to] to whole slider positions 0 to kSliderSteps and back, and clamps a
 * value into a range given in either order.
 */
#include "gui/slider_scale.h"

#include <algorithm>
#include <cmath>

namespace quillmere::gui {

int slider_position(double value, double from, double to) {
  const double span = to - from;
  if (span == 0.0 || !std::isfinite(span) || std::isnan(value)) return 0;
  const double share = std::clamp((value - from) / span, 0.0, 1.0);
  // Example: value 2.5 over [0, 10] gives share 0.25, so position 2500.
  return static_cast<int>(std::lround(share * kSliderSteps));
}

double slider_value(int position, double from, double to) {
  if (position <= 0) return from;
  if (position >= kSliderSteps) return to;
  return from + (to - from) * (static_cast<double>(position) / kSliderSteps);
}

double clamp_to_range(double value, double from, double to) {
  if (std::isnan(value)) return from;
  return std::clamp(value, std::min(from, to), std::max(from, to));
}

}  // namespace quillmere::gui
