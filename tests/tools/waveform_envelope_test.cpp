// The envelope the window draws: the reducer on samples made here, and the
// real decode of audio that ffmpeg makes.
#include "tools/waveform_envelope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"

namespace quillmere::tools {
namespace {

namespace fs = std::filesystem;

std::vector<EnvelopePeak> reduce(const std::vector<std::int16_t>& samples, std::size_t columns) {
  EnvelopeReducer reducer(columns);
  reducer.add(samples.data(), samples.size());
  return reducer.columns();
}

// A ramp 0, 1, 2, ...: each column's extremes are the first and last sample
// of its stretch, so a column that took a neighbour's bucket shows at once.
std::vector<std::int16_t> ramp(std::size_t n) {
  std::vector<std::int16_t> samples(n);
  for (std::size_t i = 0; i < n; ++i) samples[i] = static_cast<std::int16_t>(i % 30000);
  return samples;
}

TEST(EnvelopeReducer, ColumnsSpreadEvenlyWhateverTheLength) {
  struct Case {
    std::size_t samples;
    std::size_t columns;
  };
  // Shorter than the columns, exactly as many, a multiple, and lengths at
  // which the buckets merged several times and the last is part-filled.
  const Case cases[] = {{0, 10}, {1, 10}, {7, 10}, {10, 10}, {40, 10}, {12345, 10}, {29999, 16}, {20001, 2000}};
  for (const Case& c : cases) {
    const std::vector<EnvelopePeak> out = reduce(ramp(c.samples), c.columns);
    const std::size_t n = std::min(c.samples, c.columns);
    ASSERT_EQ(out.size(), n) << c.samples;
    for (std::size_t j = 0; j < n; ++j) {
      const auto first = static_cast<std::int16_t>(j * c.samples / n);
      const auto last = static_cast<std::int16_t>((j + 1) * c.samples / n - 1);
      // Buckets do not split: a column may take up to one bucket more of
      // its neighbours' samples, never fewer of its own.
      EXPECT_LE(out[j].low, first) << c.samples << " column " << j;
      EXPECT_GE(out[j].high, last) << c.samples << " column " << j;
      const std::int64_t spill = static_cast<std::int64_t>(c.samples / n);
      EXPECT_GE(out[j].low, first - spill) << c.samples << " column " << j;
      EXPECT_LE(out[j].high, last + spill) << c.samples << " column " << j;
    }
  }
}

TEST(EnvelopeReducer, ABurstShowsInItsColumnsOnlyAndChunksMaySplitASample) {
  // 3840 samples: silence, a burst of -20000..+12000 in the middle third,
  // silence; fed as bytes in chunks of 3 so that samples are split. At this
  // length each of the 30 columns is two whole buckets of 64 samples.
  std::string bytes;
  for (int i = 0; i < 3840; ++i) {
    const std::int16_t s = (i >= 1280 && i < 2560) ? (i % 2 ? 12000 : -20000) : 0;
    const auto u = static_cast<std::uint16_t>(s);
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  EnvelopeReducer reducer(30);
  for (std::size_t at = 0; at < bytes.size(); at += 3) reducer.add_bytes(bytes.substr(at, 3));
  EXPECT_EQ(reducer.samples(), 3840u);
  const std::vector<EnvelopePeak> out = reducer.columns();
  ASSERT_EQ(out.size(), 30u);
  for (std::size_t j = 0; j < 30; ++j) {
    const bool burst = j >= 10 && j < 20;
    EXPECT_EQ(out[j], (burst ? EnvelopePeak{-20000, 12000} : EnvelopePeak{0, 0})) << j;
  }
}

TEST(EnvelopeDecode, TheRealDecodeOfAToneBurst) {
  if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
  test::TempDir dir{"forma de onda"};
  const fs::path input = dir.path() / platform::path_from_utf8("rajada no meio.wav");
  // Three seconds at 44.1 kHz stereo: silence, a 440 Hz tone at half of
  // full scale, silence.
  const auto made = platform::run_hidden(
      {test::test_ffmpeg_path(), "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
       "aevalsrc=if(between(t\\,1\\,2)\\,0.5*sin(2*PI*440*t)\\,0)|if(between(t\\,1\\,2)\\,0.5*sin(2*PI*440*t)\\,0):s=44100:d=3",
       "-c:a", "pcm_s16le", platform::path_to_utf8(input)});
  ASSERT_EQ(made.exit_code, 0) << made.err;

  const Envelope envelope = decode_envelope(platform::path_from_utf8(test::test_ffmpeg_path()), input);
  EXPECT_NEAR(envelope.seconds, 3.0, 0.01);
  ASSERT_EQ(envelope.columns.size(), kEnvelopeColumns);
  // Away from the edges, where the resampler rings a little: silence is
  // exactly silent; each column of the tone holds six samples, some two
  // thirds of its period, so it spans much of its swing, and the loudest
  // columns reach half of full scale both ways.
  const std::size_t third = kEnvelopeColumns / 3;
  const std::size_t margin = 20;
  int highest = 0, lowest = 0;
  for (std::size_t j = 0; j < kEnvelopeColumns; ++j) {
    const EnvelopePeak& c = envelope.columns[j];
    if (j < third - margin || j >= 2 * third + margin) {
      EXPECT_EQ(c, (EnvelopePeak{0, 0})) << j;
    } else if (j >= third + margin && j < 2 * third - margin) {
      EXPECT_GT(c.high - c.low, 16000) << j;
      highest = std::max<int>(highest, c.high);
      lowest = std::min<int>(lowest, c.low);
    }
  }
  EXPECT_NEAR(highest, 16384, 1000);
  EXPECT_NEAR(lowest, -16384, 1000);
}

TEST(EnvelopeDecode, AnInputFfmpegCannotReadIsAnError) {
  if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
  test::TempDir dir;
  const fs::path input = dir.path() / "quebrado.mp3";
  test::write_file(input, "isto não é áudio");
  EXPECT_FALSE(test::error_of([&] {
                 decode_envelope(platform::path_from_utf8(test::test_ffmpeg_path()), input);
               }).empty());
}

}  // namespace
}  // namespace quillmere::tools
