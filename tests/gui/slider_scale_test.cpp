// The slider's scale from positions to seconds, shared by both backends.
#include "gui/slider_scale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillmere::gui {
namespace {

// Both ends are compared exactly, so slider_value must give from and to themselves at positions 0
// and kSliderSteps, and every position must come back unchanged through a value.
TEST(SliderScale, EndsAreExactAndEveryPositionRoundTrips) {
  struct Range {
    double from, to;
  };
  for (const Range r : {Range{0.0, 125.7}, Range{0.0, 1.0}, Range{3.5, 3.6}, Range{0.0, 7201.25},
                        Range{10.0, 0.0}}) {
    EXPECT_EQ(slider_value(0, r.from, r.to), r.from);
    EXPECT_EQ(slider_value(kSliderSteps, r.from, r.to), r.to);
    for (int position = 0; position <= kSliderSteps; ++position) {
      ASSERT_EQ(slider_position(slider_value(position, r.from, r.to), r.from, r.to), position)
          << r.from << ".." << r.to;
    }
  }
}

TEST(SliderScale, PositionsAreNearestAndHeldInsideTheRange) {
  struct Case {
    double value, from, to;
    int position;
  };
  // Values beyond either end clamp to the nearest end's position, and NaN gives position 0.
  const Case cases[] = {
      {0.1 + 0.2, 0.0, 125.7, 24},  // 23.87 steps
      {62.85, 0.0, 125.7, 5000},   {-5.0, 0.0, 10.0, 0},           {50.0, 0.0, 10.0, kSliderSteps},
      {5.0, 0.0, 0.0, 0},  // an empty range has one position
      {10.0, 10.0, 0.0, 0},        {0.0, 10.0, 0.0, kSliderSteps}, {std::nan(""), 0.0, 10.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slider_position(c.value, c.from, c.to), c.position)
        << c.value << " in " << c.from << ".." << c.to;
  }
  // An empty range maps every position to its one value.
  EXPECT_EQ(slider_value(5000, 0.0, 0.0), 0.0);
  EXPECT_EQ(clamp_to_range(400.0, 0.0, 125.7), 125.7);
  EXPECT_EQ(clamp_to_range(-1.0, 10.0, 0.0), 0.0);
  // NaN clamps to the range's first end, here 2.0.
  EXPECT_EQ(clamp_to_range(std::nan(""), 2.0, 3.0), 2.0);
}

}  // namespace
}  // namespace quillmere::gui
