// The program's own writing of a levelled clip: floats turned into 16-bit
// samples as ffmpeg turns them, and the header ffmpeg writes for the
// conversion. The whole path is in air_level_test.cpp.
#include "tools/levelled_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"

namespace quillmere::tools {
namespace {

TEST(Pcm16Sample, TimesFullScaleRoundedToEvenAndClipped) {
  const float step = 1.0f / 32768;
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float in;
    std::int16_t out;
  } cases[] = {
      {0.0f, 0},
      {0.5f, 16384},
      {-0.5f, -16384},
      {1.0f, 32767},  // full scale is one step past the largest sample
      {-1.0f, -32768},
      {1.5f, 32767},
      {-7.0f, -32768},
      {0.5f * step, 0},  // halfway: to the even neighbour
      {1.5f * step, 2},
      {2.5f * step, 2},
      {-2.5f * step, -2},
      {0.6f * step, 1},
      {32766.5f * step, 32766},
      {32766.6f * step, 32767},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {inf, 32767},
      {-inf, -32768},
  };
  for (const auto& c : cases) EXPECT_EQ(pcm16_sample(c.in), c.out) << c.in;
}

// The header ffmpeg writes for the conversion (no tags, exact sizes) is
// the one the program writes: byte for byte.
TEST(CanonicalWavHeader, IsTheOneFfmpegWrites) {
  if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
  test::TempDir dir{"cabeçalho"};
  for (const int rate : {16000, 8000}) {
    SCOPED_TRACE(rate);
    const std::filesystem::path clip = dir.path() / "clipe.wav";
    const auto made = platform::run_hidden(
        {test::test_ffmpeg_path(), "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=0.25", "-c:a",
         "pcm_s16le", "-map_metadata", "-1", "-fflags", "+bitexact", "-f", "wav",
         platform::path_to_utf8(clip)});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string bytes = test::read_file(clip);
    ASSERT_EQ(bytes.size(), 44u + static_cast<std::size_t>(rate / 4) * 2);
    EXPECT_EQ(canonical_wav_header(rate, static_cast<std::uint32_t>(bytes.size() - 44)),
              bytes.substr(0, 44));
  }
}

}  // namespace
}  // namespace quillmere::tools
