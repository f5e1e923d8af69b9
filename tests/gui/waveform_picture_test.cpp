// The picture of the waveform strip that both backends paint.
#include "gui/waveform_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quillmere::gui {
namespace {

// The picture both backends paint: a strip 10 pixels wide and 11 high.
TEST(WaveformPicture, PixelsAndSecondsMapBothWays) {
  struct Case {
    int x;
    int width;
    double seconds;
    double expected;
  };
  const Case cases[] = {
      {0, 10, 90.0, 0.0},   {9, 10, 90.0, 90.0}, {3, 10, 90.0, 30.0}, {-5, 10, 90.0, 0.0},
      {50, 10, 90.0, 90.0}, {4, 1, 90.0, 0.0},   {4, 10, 0.0, 0.0},   {4, 10, -1.0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(seconds_at_pixel(c.x, c.width, c.seconds), c.expected)
        << c.x << " of " << c.width << " over " << c.seconds;
  }
  for (int x = 0; x < 10; ++x) EXPECT_EQ(pixel_of_seconds(seconds_at_pixel(x, 10, 7.3), 10, 7.3), x);
  EXPECT_EQ(pixel_of_seconds(-3.0, 10, 90.0), 0);
  EXPECT_EQ(pixel_of_seconds(1e9, 10, 90.0), 9);
  EXPECT_EQ(pixel_of_seconds(std::nan(""), 10, 90.0), 0);
}

TEST(WaveformPicture, BarsTakeTheExtremesOfTheColumnsTheyCoverAndTheCutIsUnshaded) {
  // Twenty columns over ten pixels: pixel 2 covers columns 4 and 5.
  std::vector<WaveColumn> columns(20);
  columns[4] = {-0.2f, 0.1f};
  columns[5] = {-1.0f, 0.4f};
  columns[19] = {0.5f, 1.0f};
  const std::vector<StripColumn> picture = strip_picture(
      {.columns = columns, .seconds = 9.0, .cut_start = 3.0, .cut_end = 6.0, .width = 10, .height = 11});
  ASSERT_EQ(picture.size(), 10u);
  EXPECT_EQ(picture[0].top, 5);  // silence: one row at the middle
  EXPECT_EQ(picture[0].bottom, 5);
  EXPECT_EQ(picture[2].top, 3);  // 0.4 of full scale
  EXPECT_EQ(picture[2].bottom, 10);
  EXPECT_EQ(picture[9].top, 0);  // columns 18 (silence) and 19
  EXPECT_EQ(picture[9].bottom, 5);
  std::string inside;
  for (const StripColumn& c : picture) inside += c.inside ? 'I' : '.';
  EXPECT_EQ(inside, "...IIII...");

  // Fewer columns than pixels: each spans several.
  const std::vector<WaveColumn> two{{-1.0f, 1.0f}, {0.0f, 0.0f}};
  const std::vector<StripColumn> wide = strip_picture(
      {.columns = two, .seconds = 2.0, .cut_start = 0, .cut_end = 2, .width = 10, .height = 11});
  for (int x = 0; x < 10; ++x) EXPECT_EQ(wide[x].top, x < 5 ? 0 : 5) << x;

  // Nothing known yet: a flat line, nothing shaded.
  for (const StripColumn& c : strip_picture({.width = 10, .height = 11})) {
    EXPECT_EQ(c.top, 5);
    EXPECT_EQ(c.bottom, 5);
    EXPECT_TRUE(c.inside);
  }
  EXPECT_TRUE(
      strip_picture({.columns = columns, .seconds = 9.0, .cut_end = 9, .width = 0, .height = 11})
          .empty());
}

// A strip whose time runs from column 2 to column 7 of 10, as under a
// slider whose thumb's centre travels between those columns.
TEST(WaveformPicture, AnAxisInsideTheStripLeavesMarginsWithoutSound) {
  const TimeAxis axis{2.0, 7.0};
  EXPECT_EQ(seconds_at_pixel(2, axis, 50.0), 0.0);
  EXPECT_EQ(seconds_at_pixel(0, axis, 50.0), 0.0);
  EXPECT_EQ(seconds_at_pixel(4, axis, 50.0), 20.0);
  EXPECT_EQ(seconds_at_pixel(7, axis, 50.0), 50.0);
  EXPECT_EQ(seconds_at_pixel(9, axis, 50.0), 50.0);
  EXPECT_EQ(pixel_of_seconds(0.0, axis, 50.0), 2);
  EXPECT_EQ(pixel_of_seconds(20.0, axis, 50.0), 4);
  EXPECT_EQ(pixel_of_seconds(50.0, axis, 50.0), 7);
  EXPECT_EQ(pixel_of_seconds(1e9, axis, 50.0), 7);

  // Six columns over the six pixels of the axis, one each.
  std::vector<WaveColumn> columns(6);
  columns[0] = {-1.0f, 1.0f};
  columns[5] = {0.0f, 1.0f};
  const std::vector<StripColumn> picture = strip_picture({.columns = columns,
                                                                .seconds = 50.0,
                                                                .cut_start = 20.0,
                                                                .cut_end = 50.0,
                                                                .width = 10,
                                                                .height = 11,
                                                                .axis = axis});
  std::string shown;
  for (const StripColumn& c : picture) shown += !c.sound ? '-' : c.inside ? 'I' : '.';
  EXPECT_EQ(shown, "--..IIII--");
  EXPECT_EQ(picture[2].top, 0);  // the first column, at full scale
  EXPECT_EQ(picture[2].bottom, 10);
  EXPECT_EQ(picture[7].top, 0);  // the last one
  EXPECT_EQ(picture[7].bottom, 5);

  // Before the length is known, the flat line runs across the whole strip.
  for (const StripColumn& c : strip_picture({.width = 10, .height = 11, .axis = axis})) {
    EXPECT_TRUE(c.sound);
    EXPECT_TRUE(c.inside);
  }

  // An axis is held inside the strip, and one too short for a time to run
  // along gives way to the whole width.
  EXPECT_EQ(fitted_axis({-3.0, 20.0}, 10), (TimeAxis{0.0, 9.0}));
  EXPECT_EQ(fitted_axis({5.0, 5.5}, 10), whole_width_axis(10));
  EXPECT_EQ(fitted_axis({std::nan(""), 5.0}, 10), whole_width_axis(10));
  EXPECT_EQ(whole_width_axis(10), (TimeAxis{0.0, 9.0}));
}

}  // namespace
}  // namespace quillmere::gui
