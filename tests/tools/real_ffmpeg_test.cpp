// The argument list run through the real ffmpeg of the build under test
// (Debian's natively, the Windows ffmpeg.exe under wine), on audio the test
// makes, in folders with accents and spaces.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"
#include "tools/duration_probe.h"
#include "tools/ffmpeg_command.h"

namespace fs = std::filesystem;

namespace quillmere::tools {
namespace {

struct WavFormat {
  uint16_t format = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  uint32_t data_bytes = 0;
};

uint32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}

WavFormat read_wav(const fs::path& path) {
  const std::string b = test::read_file(path);
  WavFormat w;
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const uint32_t size = le32(b, at + 4);
    if (id == "fmt ") {
      w.format = le16(b, at + 8);
      w.channels = le16(b, at + 10);
      w.rate = le32(b, at + 12);
      w.bits = le16(b, at + 22);
    } else if (id == "data") {
      w.data_bytes = size;
      break;
    }
    at += 8 + size + (size & 1);
  }
  return w;
}

class RealFfmpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
    input = dir.path() / platform::path_from_utf8("Minha Música Ação.wav");
    test::make_tone(platform::path_to_utf8(input), 6.0, 44100, 2);
  }
  fs::path ffmpeg() const { return platform::path_from_utf8(test::test_ffmpeg_path()); }

  test::TempDir dir{"Pasta com Espaço é"};
  fs::path input;
};

TEST_F(RealFfmpeg, ConvertsACutToMonoPcmAtEachRate) {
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
    const auto result = platform::run_hidden(
        build_ffmpeg_command(ffmpeg(), input, output, c.rate, c.start, c.end));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const WavFormat w = read_wav(output);
    EXPECT_EQ(w.format, 1);  // PCM
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(w.bits, 16);
    const double seconds = w.data_bytes / 2.0 / c.rate;
    EXPECT_NEAR(seconds, c.seconds, 0.05) << c.rate;
  }
}

TEST_F(RealFfmpeg, OverwritesAnExistingOutput) {
  const fs::path output = dir.path() / platform::path_from_utf8("já existe.wav");
  test::write_file(output, "old");
  const auto result = platform::run_hidden(
      build_ffmpeg_command(ffmpeg(), input, output, 8000, std::nullopt, std::nullopt));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(read_wav(output).rate, 8000u);
}

TEST_F(RealFfmpeg, FailureReportsTheReasonOnStandardError) {
  const auto result = platform::run_hidden(build_ffmpeg_command(
      ffmpeg(), dir.path() / "ausente.mp3", dir.path() / "x.wav", 16000, std::nullopt,
      std::nullopt));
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
  EXPECT_NEAR(probe_duration_seconds(platform::path_from_utf8(test::test_ffprobe_path()), output),
              3.0, 0.02);
}

}  // namespace
}  // namespace quillmere::tools
