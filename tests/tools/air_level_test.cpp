// Level and silence for the air: the program's own measure on sample
// streams made here, and the whole path with the real ffmpeg on tones with
// silence or faint noise around them.
#include "tools/air_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"
#include "tools/ffmpeg_command.h"

namespace quillmere::tools {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const std::vector<std::int16_t>& samples) {
  std::string bytes;
  for (const std::int16_t s : samples) {
    const auto u = static_cast<std::uint16_t>(s);
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

TEST(LevelMeter, PeakAndLoudBounds) {
  const struct {
    const char* name;
    std::vector<std::int16_t> samples;
    std::uint32_t peak;
    std::optional<std::uint64_t> first, last;
  } cases[] = {
      {"empty", {}, 0, {}, {}},
      {"digital silence", {0, 0, 0}, 0, {}, {}},
      // -45 dBFS is 184.3: 184 is silence, 185 is not.
      {"at the threshold", {184, -184, 0}, 184, {}, {}},
      {"just above it", {0, 185, 0, -185, 0}, 185, 1, 3},
      {"negative full scale", {0, -32768, 3}, 32768, 1, 1},
      {"loud throughout", {1000, -2000, 3000}, 3000, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LevelMeter meter;
    meter.add_bytes(bytes_of(c.samples));
    EXPECT_EQ(meter.peak(), c.peak);
    EXPECT_EQ(meter.samples(), c.samples.size());
    EXPECT_EQ(meter.first_loud(), c.first);
    EXPECT_EQ(meter.last_loud(), c.last);
  }
}

TEST(LevelMeter, ChunksMaySplitASample) {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 5000; ++i) samples.push_back(static_cast<std::int16_t>((i % 7 - 3) * 4000));
  samples[4321] = -31000;
  const std::string bytes = bytes_of(samples);
  for (const std::size_t chunk : {1u, 3u, 4095u, 10000u}) {
    SCOPED_TRACE(chunk);
    LevelMeter meter;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      meter.add_bytes(std::string_view(bytes).substr(at, chunk));
    }
    EXPECT_EQ(meter.samples(), samples.size());
    EXPECT_EQ(meter.peak(), 31000u);
  }
}

TEST(AirCut, GainAndTrimFromTheMeasure) {
  // One second at 1000 Hz: 200 ms of silence, 600 ms of a 0.1 peak, 200 ms
  // of silence.
  std::vector<std::int16_t> samples(1000, 0);
  for (int i = 200; i < 800; ++i) samples[i] = i % 2 ? 3277 : -3277;
  LevelMeter meter;
  meter.add_bytes(bytes_of(samples));

  const AirCut both = air_cut(meter, 1000, 10.0, true, true);
  EXPECT_NEAR(both.gain_db, -6.0 + 20.0, 0.01);
  EXPECT_NEAR(both.head_cut, 0.150, 1e-9);
  EXPECT_NEAR(both.tail_cut, 0.150, 1e-9);
  EXPECT_NEAR(both.start, 10.150, 1e-9);
  EXPECT_NEAR(both.end, 10.850, 1e-9);

  const AirCut level_only = air_cut(meter, 1000, 0.0, true, false);
  EXPECT_EQ(level_only.start, 0.0);
  EXPECT_EQ(level_only.end, 1.0);
  EXPECT_EQ(level_only.head_cut, 0.0);

  const AirCut trim_only = air_cut(meter, 1000, 0.0, false, true);
  EXPECT_EQ(trim_only.gain_db, 0.0);
  EXPECT_EQ(air_cut_summary(both, true, true),
            "Volume ajustado em +14,0 dB; silêncio cortado: 0,150 s no início e 0,150 s no fim.");
  EXPECT_EQ(air_cut_summary(trim_only, false, true),
            "Silêncio cortado: 0,150 s no início e 0,150 s no fim.");

  // Loud up to the edges: nothing to trim, never a negative cut.
  LevelMeter edge;
  edge.add_bytes(bytes_of({20000, 20000}));
  const AirCut whole = air_cut(edge, 1000, 0.0, true, true);
  EXPECT_EQ(whole.head_cut, 0.0);
  EXPECT_EQ(whole.tail_cut, 0.0);
  EXPECT_LT(whole.gain_db, 0.0);  // lowered to -6 dBFS

  LevelMeter silent;
  silent.add_bytes(bytes_of({0, 12, -100}));
  EXPECT_THROW(air_cut(silent, 1000, 0.0, true, false), Error);
}

TEST(AirCut, TextsForUsersAndForFfmpeg) {
  EXPECT_EQ(gain_text(8.46), "+8,5 dB");
  EXPECT_EQ(gain_text(-5.5), "-5,5 dB");
  EXPECT_EQ(gain_text(0.0), "+0,0 dB");
  EXPECT_EQ(volume_filter(8.5), "volume=8.500dB");
  EXPECT_EQ(volume_filter(-0.25), "volume=-0.250dB");
}

// The real path: audio made here, measured, cut and converted by ffmpeg.
class AirWithFfmpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
  }

  // A mono 44.1 kHz WAV from an aevalsrc expression of t.
  fs::path make(const std::string& name, const std::string& expression, double seconds) {
    const fs::path path = dir.path() / platform::path_from_utf8(name);
    const auto made = platform::run_hidden(
        {test::test_ffmpeg_path(), "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
         "aevalsrc=" + expression + ":s=44100:d=" + std::to_string(seconds), "-c:a", "pcm_s16le",
         platform::path_to_utf8(path)});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return path;
  }

  struct Result {
    AirCut cut;
    double peak_dbfs = 0;
    double seconds = 0;
    std::optional<double> first_loud, last_loud;  // seconds into the clip
  };

  Result convert(const fs::path& input, bool normalize, bool trim, std::optional<double> start = {},
                 std::optional<double> end = {}) {
    Conversion c;
    c.ffmpeg = platform::path_from_utf8(test::test_ffmpeg_path());
    c.input = input;
    c.output = dir.path() / "saida.wav";
    c.sample_rate = 16000;
    c.trim_start = start;
    c.trim_end = end;
    Result r;
    r.cut = fit_for_air(c, normalize, trim);
    convert_verified(c);
    const std::string clip = test::read_file(c.output);
    LevelMeter meter;
    meter.add_bytes(std::string_view(clip).substr(44));
    r.peak_dbfs = 20 * std::log10(meter.peak() / 32768.0);
    r.seconds = static_cast<double>(meter.samples()) / 16000;
    if (meter.first_loud()) r.first_loud = static_cast<double>(*meter.first_loud()) / 16000;
    if (meter.last_loud()) r.last_loud = static_cast<double>(*meter.last_loud() + 1) / 16000;
    return r;
  }

  test::TempDir dir{"no ar"};
};

constexpr double kFrame = 0.020;

TEST_F(AirWithFfmpeg, PeaksComeToMinusSixDbfs) {
  const struct {
    const char* name;
    const char* expression;
  } cases[] = {
      {"a tone at -20 dBFS is raised", "0.1*sin(2*PI*1000*t)"},
      {"a tone peaking at -0.5 dBFS is lowered", "0.944*sin(2*PI*1000*t)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = convert(make("tom.wav", c.expression, 1.0), true, false);
    EXPECT_NEAR(r.peak_dbfs, -6.0, 0.1);
    EXPECT_NEAR(r.seconds, 1.0, kFrame);
  }
}

TEST_F(AirWithFfmpeg, SilenceAtBothEndsIsCutTo50Ms) {
  const struct {
    const char* name;
    const char* expression;
  } cases[] = {
      {"digital silence", "if(between(t\\,2\\,3)\\,0.3*sin(2*PI*1000*t)\\,0)"},
      {"noise at -60 dBFS",
       "if(between(t\\,2\\,3)\\,0.3*sin(2*PI*1000*t)\\,0.001*(2*random(0)-1))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = convert(make("fala.wav", c.expression, 5.0), false, true);
    EXPECT_NEAR(r.seconds, 1.0 + 2 * kSilenceKeptSeconds, kFrame);
    ASSERT_TRUE(r.first_loud);
    EXPECT_NEAR(*r.first_loud, kSilenceKeptSeconds, kFrame);
    EXPECT_NEAR(r.cut.head_cut, 2.0 - kSilenceKeptSeconds, kFrame);
    EXPECT_NEAR(r.cut.tail_cut, 2.0 - kSilenceKeptSeconds, kFrame);
  }
}

TEST_F(AirWithFfmpeg, BothOptionsWithACut) {
  // Speech from 2 to 3 s; the cut 1 to 4.5 s leaves 1 s of silence before
  // and 1.5 s after it.
  const fs::path input =
      make("corte.wav", "if(between(t\\,2\\,3)\\,0.05*sin(2*PI*1000*t)\\,0)", 5.0);
  const Result r = convert(input, true, true, 1.0, 4.5);
  EXPECT_NEAR(r.peak_dbfs, -6.0, 0.1);
  EXPECT_NEAR(r.seconds, 1.1, kFrame);
  EXPECT_NEAR(r.cut.start, 1.95, kFrame);
  EXPECT_NEAR(r.cut.end, 3.05, kFrame);
}

TEST_F(AirWithFfmpeg, ASilentInputIsAnErrorAndNothingIsWritten) {
  const fs::path input = make("mudo.wav", "0", 1.0);
  Conversion c;
  c.ffmpeg = platform::path_from_utf8(test::test_ffmpeg_path());
  c.input = input;
  c.output = dir.path() / "nada.wav";
  c.sample_rate = 8000;
  try {
    fit_for_air(c, true, true);
    ADD_FAILURE() << "a silent input was measured as loud";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("só silêncio"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(c.output));
}

}  // namespace
}  // namespace quillmere::tools
