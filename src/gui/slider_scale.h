// How a slider of doubles maps onto the whole positions a native slider
// moves in (QSlider's values, the trackbar's positions): a fine scale of
// kSliderSteps steps laid linearly over [from, to]. The ends map to exactly
// `from` and `to`, so a drag to the end gives the whole duration. Both
// backends use this one scale.
#pragma once

namespace quillmere::gui {

inline constexpr int kSliderSteps = 10000;

// The nearest position, 0 to kSliderSteps; 0 for an empty range.
int slider_position(double value, double from, double to);

// The value at a position; exactly `from` at 0 and `to` at kSliderSteps.
double slider_value(int position, double from, double to);

// `value` held inside the range, whichever of from and to is larger.
double clamp_to_range(double value, double from, double to);

}  // namespace quillmere::gui
