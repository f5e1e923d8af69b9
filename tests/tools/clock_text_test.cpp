// Lengths as people read them, the same in the window and in the console
// program: whole seconds cut down, never rounded up. Checked against an
// oracle written here in whole-number arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "tools/text_util.h"

namespace quillmere::tools {
namespace {

std::string two_digits(std::int64_t n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

std::int64_t whole_seconds(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return 0;
  return static_cast<std::int64_t>(seconds);  // toward zero: down for a positive value
}

std::string expected_minutes(double seconds) {
  const std::int64_t s = whole_seconds(seconds);
  return two_digits(s / 60) + ":" + two_digits(s % 60);
}

std::string expected_clock(double seconds) {
  const std::int64_t s = whole_seconds(seconds);
  if (s < 3600) return expected_minutes(seconds);
  return std::to_string(s / 3600) + ":" + two_digits(s / 60 % 60) + ":" + two_digits(s % 60);
}

TEST(ClockText, NamedLengths) {
  const struct {
    double seconds;
    const char* minutes;
    const char* clock;
  } cases[] = {
      // The console program used to round to the nearest second here.
      {59.6, "00:59", "00:59"},
      {3599.9, "59:59", "59:59"},
      {-5, "00:00", "00:00"},
      {0, "00:00", "00:00"},
      {60, "01:00", "01:00"},
      {125.7, "02:05", "02:05"},
      {3600, "60:00", "1:00:00"},
      {3723.5, "62:03", "1:02:03"},
      {6000, "100:00", "1:40:00"},
      {std::numeric_limits<double>::quiet_NaN(), "00:00", "00:00"},
      {std::numeric_limits<double>::infinity(), "00:00", "00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(minutes_text(c.seconds), c.minutes);
    EXPECT_EQ(clock_text(c.seconds), c.clock);
  }
}

// Random lengths up to some days, many of them a hair either side of a
// whole second, minute or hour.
TEST(ClockText, RandomLengthsAreCutDownToWholeSeconds) {
  std::mt19937_64 random(20261218);
  std::uniform_int_distribution<std::int64_t> whole(0, 400000);
  std::uniform_real_distribution<double> fraction(0.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    const double base = static_cast<double>(whole(random));
    double seconds = base + fraction(random);
    switch (i % 4) {
      case 0:
        seconds = std::nextafter(base, 0.0);
        break;
      case 1:
        seconds = base;
        break;
      default:
        break;
    }
    ASSERT_EQ(minutes_text(seconds), expected_minutes(seconds)) << seconds;
    ASSERT_EQ(clock_text(seconds), expected_clock(seconds)) << seconds;
  }
}

}  // namespace
}  // namespace quillmere::tools
