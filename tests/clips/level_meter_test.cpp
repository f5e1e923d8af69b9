// The level meter on sample streams written here: the peak, where the sound
// starts and ends, and chunks that split a sample.
#include "clips/level_meter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace quillmere::clips {
namespace {

// Expected peaks are float literals widened to double, so the exact comparison below matches a
// float sample's magnitude. The 0.0056 case has no loud sample, while 0.0057 makes indices 1 and 3
// the first and last loud ones. Only the 0.25 at index 0 counts among NaN and the infinities, so
// first and last are both 0.
TEST(LevelMeter, PeakAndLoudBounds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    std::vector<float> samples;
    double peak;
    std::optional<std::uint64_t> first, last;
  } cases[] = {
      {"empty", {}, 0, {}, {}},
      {"digital silence", {0, 0, 0}, 0, {}, {}},
      // -45 dBFS is 0.0056234 of full scale.
      {"at the threshold", {0.0056f, -0.0056f, 0}, 0.0056f, {}, {}},
      {"just above it", {0, 0.0057f, 0, -0.0057f, 0}, 0.0057f, 1, 3},
      {"negative full scale", {0, -1.0f, 0.0001f}, 1.0, 1, 1},
      {"past full scale, as resampling leaves it", {0.5f, -1.19f, 1.1f}, 1.19f, 0, 2},
      {"no number is no peak", {0.25f, nan, inf, -inf, 0}, 0.25f, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LevelMeter meter;
    meter.add_bytes(test::float_bytes(c.samples));
    EXPECT_EQ(meter.peak(), c.peak);
    // The count includes every sample given, NaN and infinite ones too.
    EXPECT_EQ(meter.samples(), c.samples.size());
    EXPECT_EQ(meter.first_loud(), c.first);
    EXPECT_EQ(meter.last_loud(), c.last);
  }
}

TEST(LevelMeter, ChunksMaySplitASample) {
  std::vector<float> samples;
  // i % 7 - 3 runs from -3 to 3, so these samples stay within 0.3 in magnitude, and the single
  // -0.95 below is the peak.
  for (int i = 0; i < 5000; ++i) samples.push_back(static_cast<float>(i % 7 - 3) * 0.1f);
  samples[4321] = -0.95f;
  const std::string bytes = test::float_bytes(samples);
  // Every chunk size is odd, so most chunk ends fall inside a four-byte float and the meter must
  // carry the partial bytes into the next call.
  for (const std::size_t chunk : {1u, 3u, 5u, 4095u, 10001u}) {
    SCOPED_TRACE(chunk);
    LevelMeter meter;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      // substr clamps the last chunk to the bytes that remain.
      meter.add_bytes(std::string_view(bytes).substr(at, chunk));
    }
    EXPECT_EQ(meter.samples(), samples.size());
    EXPECT_EQ(meter.peak(), 0.95f);
  }
}

}  // namespace
}  // namespace quillmere::clips
