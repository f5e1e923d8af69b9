// The argument list run through the real ffmpeg of the build under test
// (Debian's natively, the Windows ffmpeg.exe under wine), on audio the test
// makes, in folders with accents and spaces.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"
#include "tools/duration_probe.h"
#include "tools/ffmpeg_command.h"
#include "wav_reader.h"

namespace fs = std::filesystem;

namespace quillmere::tools {
namespace {

// Each test converts a tone written fresh into a folder whose name has spaces and accents, and is
// skipped when the tests have no ffmpeg.
class RealFfmpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
    input = dir.path() / platform::path_from_utf8("Minha Música Ação.wav");
    // Six seconds long: the uncut case below expects exactly that length back.
    test::make_tone(platform::path_to_utf8(input), 6.0, 44100, 2);
  }
  fs::path ffmpeg() const { return platform::path_from_utf8(test::test_ffmpeg_path()); }

  test::TempDir dir{"Pasta com Espaço é"};
  fs::path input;
};

TEST_F(RealFfmpeg, ConvertsACutToMonoPcmAtEachRate) {
  // start and end are the cut in seconds and seconds is the length the clip must have; with no cut
  // the whole 6 s comes through.
  const struct {
    int rate;
    std::optional<double> start, end;
    double seconds;
  } cases[] = {
      {16000, 1.25, 3.75, 2.5},
      {8000, std::nullopt, std::nullopt, 6.0},
      {44100, 0.0, 1.5, 1.5},
  };
  for (const auto& c : cases) {
    const fs::path output =
        dir.path() / platform::path_from_utf8("saída " + std::to_string(c.rate) + ".wav");
    const auto result =
        platform::run_hidden(build_ffmpeg_command(ffmpeg(), input, output, c.rate, c.start, c.end));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // A successful run must leave nothing on standard error, so any warning fails the test.
    EXPECT_EQ(result.err, "");
    const auto w = test::read_wav(output);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->format, 1);  // PCM
    EXPECT_EQ(w->channels, 1);
    EXPECT_EQ(w->sample_rate, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(w->bits, 16);
    // Bytes over two per 16-bit mono sample, over the rate: a 2.5 s cut at 16000 Hz gives 80000
    // bytes, 40000 samples, 2.5 s.
    const double seconds = static_cast<double>(w->data_size) / 2.0 / c.rate;
    EXPECT_NEAR(seconds, c.seconds, 0.05) << c.rate;
  }
}

TEST_F(RealFfmpeg, OverwritesAnExistingOutput) {
  const fs::path output = dir.path() / platform::path_from_utf8("já existe.wav");
  // "old" is no WAV, so reading a valid header afterwards shows the file was replaced.
  test::write_file(output, "old");
  const auto result = platform::run_hidden(
      build_ffmpeg_command(ffmpeg(), input, output, 8000, std::nullopt, std::nullopt));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto w = test::read_wav(output);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->sample_rate, 8000u);
}

// A missing input must end in a non-zero exit whose error text names the file, with no output left
// behind.
TEST_F(RealFfmpeg, FailureReportsTheReasonOnStandardError) {
  const auto result = platform::run_hidden(
      build_ffmpeg_command(ffmpeg(), dir.path() / "ausente.mp3", dir.path() / "x.wav", 16000,
                           std::nullopt, std::nullopt));
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.err.find("ausente.mp3"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(dir.path() / "x.wav"));
}

TEST_F(RealFfmpeg, ProbeAgreesWithTheConvertedLength) {
  if (test::test_ffprobe_path().empty()) GTEST_SKIP() << "no ffprobe";
  const fs::path output = dir.path() / "corte.wav";
  ASSERT_EQ(platform::run_hidden(build_ffmpeg_command(ffmpeg(), input, output, 16000, 2.0, 5.0))
                .exit_code,
            0);
  // The 2.0 to 5.0 s cut must probe at 3 s within 0.02 s.
  EXPECT_NEAR(probe_duration_seconds(platform::path_from_utf8(test::test_ffprobe_path()), output),
              3.0, 0.02);
}

}  // namespace
}  // namespace quillmere::tools
