// Level and silence for the air: the program's own measure on sample
// streams made here, and the whole path with the real ffmpeg on tones with
// silence or faint noise around them, and on sounds whose resampling lifts
// them past full scale. The clips written are judged by the tests' own
// reader, and against what ffmpeg writes by itself.
#include "tools/air_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/exe_search.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"
#include "tools/ffmpeg_command.h"
#include "tools/verified_conversion.h"
#include "wav_reader.h"

namespace quillmere::tools {
namespace {

namespace fs = std::filesystem;

TEST(AirCut, GainAndTrimFromTheMeasure) {
  // One second at 1000 Hz: 200 ms of silence, 600 ms of a 0.1 peak, 200 ms
  // of silence.
  std::vector<float> samples(1000, 0);
  for (int i = 200; i < 800; ++i) samples[i] = i % 2 ? 0.1f : -0.1f;
  clips::LevelMeter meter;
  meter.add_bytes(test::float_bytes(samples));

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
  clips::LevelMeter edge;
  edge.add_bytes(test::float_bytes({0.6f, 0.6f}));
  const AirCut whole = air_cut(edge, 1000, 0.0, true, true);
  EXPECT_EQ(whole.head_cut, 0.0);
  EXPECT_EQ(whole.tail_cut, 0.0);
  EXPECT_LT(whole.gain_db, 0.0);  // lowered to -6 dBFS

  // A peak past full scale is lowered by as much more.
  clips::LevelMeter over;
  over.add_bytes(test::float_bytes({0.0f, 1.188502f, 0.0f}));  // +1.5 dBFS
  EXPECT_NEAR(air_cut(over, 1000, 0.0, true, false).gain_db, -7.5, 0.001);

  clips::LevelMeter silent;
  silent.add_bytes(test::float_bytes({0, 0.0003f, -0.003f}));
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

  // Speech from espeak-ng where it is installed (not under wine), raised
  // 8 dB into a 16-bit file, its loudest parts clipped flat as a recording
  // made too hot has them.
  std::optional<fs::path> hot_speech() {
    const std::optional<std::string> espeak = platform::find_on_path("espeak-ng");
    if (!espeak || test::running_under_wine()) return std::nullopt;
    const fs::path spoken = dir.path() / "falada.wav";
    const fs::path hot = dir.path() / "falada alta.wav";
    const auto said =
        platform::run_hidden({*espeak, "-v", "pt-br", "-w", platform::path_to_utf8(spoken),
                              "Atenção, repetidora em manutenção. Obrigado."});
    EXPECT_EQ(said.exit_code, 0) << said.err;
    const auto raised =
        platform::run_hidden({test::test_ffmpeg_path(), "-y", "-hide_banner", "-loglevel", "error",
                              "-i", platform::path_to_utf8(spoken), "-af", "volume=8dB", "-c:a",
                              "pcm_s16le", platform::path_to_utf8(hot)});
    EXPECT_EQ(raised.exit_code, 0) << raised.err;
    return hot;
  }

  struct Result {
    AirCut cut;
    test::ClipLevel clip;  // what ffmpeg wrote, read by the tests' own reader
  };

  Result convert(const fs::path& input, bool normalize, bool trim, std::optional<double> start = {},
                 std::optional<double> end = {}, int rate = 16000) {
    Conversion c;
    c.ffmpeg = platform::path_from_utf8(test::test_ffmpeg_path());
    c.input = input;
    c.output = dir.path() / "saida.wav";
    c.sample_rate = rate;
    c.trim_start = start;
    c.trim_end = end;
    c.air = {normalize, trim};
    Result r;
    const std::optional<AirCut> cut = convert_verified(c).air;
    EXPECT_TRUE(cut);
    if (cut) r.cut = *cut;
    const std::optional<test::ClipLevel> clip = test::read_clip_level(c.output);
    EXPECT_TRUE(clip);
    if (clip) {
      r.clip = *clip;
      EXPECT_EQ(clip->sample_rate, static_cast<std::uint32_t>(rate));
    }
    // The canonical header, as ffmpeg writes it for a bare conversion.
    const std::optional<test::WavFacts> facts = test::read_wav(c.output);
    EXPECT_TRUE(facts && facts->data_offset == 44 &&
                facts->data_size + 44 == fs::file_size(c.output));
    // Nothing left beside the clip: no temporary clip, no spilt decode.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = platform::path_to_utf8(entry.path().filename());
      EXPECT_NE(name.front(), '.') << name;
    }
    return r;
  }

  // The 16-bit samples of a mono clip, read here.
  static std::vector<std::int16_t> samples_of(const fs::path& clip) {
    const std::string bytes = test::read_file(clip);
    const std::optional<test::WavFacts> facts = test::parse_wav(bytes);
    std::vector<std::int16_t> samples;
    if (!facts || facts->bits != 16 || facts->channels != 1) return samples;
    const auto end = static_cast<std::size_t>(facts->data_offset + facts->data_size);
    for (auto at = static_cast<std::size_t>(facts->data_offset); at + 1 < end; at += 2) {
      samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                                  static_cast<unsigned char>(bytes[at + 1]) << 8));
    }
    return samples;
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
    EXPECT_NEAR(r.clip.peak_dbfs, -6.0, 0.1);
    EXPECT_NEAR(r.clip.seconds, 1.0, kFrame);
  }
}

// Sounds at full scale that the resampling to the format's rate lifts past
// it (by some 1.2 to 1.6 dB): a square wave, a buzzing voice, and speech
// recorded hot. What lies past full scale must count in the measure, or the
// clip comes out louder than -6 dBFS.
TEST_F(AirWithFfmpeg, PeaksTheResamplingLiftsPastFullScaleComeToMinusSixToo) {
  struct Case {
    std::string name;
    fs::path input;
    int rate;
  };
  const fs::path square = make("quadrada.wav", "if(lt(mod(t*440\\,1)\\,0.5)\\,1\\,-1)", 1.0);
  const fs::path buzz = make("zumbido.wav", "(0.6+0.4*sin(2*PI*3*t))*(2*mod(t*120\\,1)-1)", 2.0);
  std::vector<Case> cases = {
      {"a square wave at 16000 Hz", square, 16000},
      {"a square wave at 8000 Hz", square, 8000},
      {"a buzzing voice at 8000 Hz", buzz, 8000},
  };
  if (const std::optional<fs::path> speech = hot_speech()) {
    cases.push_back({"speech recorded hot at 8000 Hz", *speech, 8000});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = convert(c.input, true, false, std::nullopt, std::nullopt, c.rate);
    EXPECT_NEAR(r.clip.peak_dbfs, -6.0, 0.1);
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
    EXPECT_NEAR(r.clip.seconds, 1.0 + 2 * kSilenceKeptSeconds, kFrame);
    ASSERT_TRUE(r.clip.first_loud);
    EXPECT_NEAR(*r.clip.first_loud, kSilenceKeptSeconds, kFrame);
    ASSERT_TRUE(r.clip.last_loud_end);
    EXPECT_NEAR(r.clip.seconds - *r.clip.last_loud_end, kSilenceKeptSeconds, kFrame);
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
  EXPECT_NEAR(r.clip.peak_dbfs, -6.0, 0.1);
  EXPECT_NEAR(r.clip.seconds, 1.1, kFrame);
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
  c.air = {true, true};
  try {
    convert_verified(c);
    ADD_FAILURE() << "a silent input was measured as loud";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("só silêncio"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(c.output));
  // Neither the temporary clip nor the spilt decode stays.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(platform::path_to_utf8(entry.path().filename()));
  }
  EXPECT_EQ(names, std::vector<std::string>{"mudo.wav"});
}

// The clip the program writes from the one decode holds, sample for sample,
// what ffmpeg itself writes when it converts the same input with the same
// gain as a volume filter (up to a step of rounding: ffmpeg applies the
// filter before the resampling, and takes the gain to a thousandth of a
// decibel).
TEST_F(AirWithFfmpeg, TheLevelledClipIsWhatFfmpegWritesAtTheSameGain) {
  const fs::path tone = make("tom.wav", "0.1*sin(2*PI*1000*t)+0.05*sin(2*PI*350*t)", 1.0);
  const fs::path square = make("quadrada.wav", "if(lt(mod(t*440\\,1)\\,0.5)\\,1\\,-1)", 1.0);
  const struct {
    const char* name;
    fs::path input;
    int rate;
  } cases[] = {
      {"a raised tone at 16000 Hz", tone, 16000},
      {"a raised tone at 8000 Hz", tone, 8000},
      {"a square wave lowered past what the resampling lifts, 8000 Hz", square, 8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = convert(c.input, true, false, std::nullopt, std::nullopt, c.rate);
    const fs::path by_ffmpeg = dir.path() / "pelo ffmpeg.wav";
    const auto made = platform::run_hidden(
        {test::test_ffmpeg_path(), "-y", "-hide_banner", "-loglevel", "error", "-i",
         platform::path_to_utf8(c.input), "-af", volume_filter(r.cut.gain_db), "-ac", "1", "-ar",
         std::to_string(c.rate), "-c:a", "pcm_s16le", platform::path_to_utf8(by_ffmpeg)});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::vector<std::int16_t> ours = samples_of(dir.path() / "saida.wav");
    const std::vector<std::int16_t> theirs = samples_of(by_ffmpeg);
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_FALSE(ours.empty());
    int worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      worst = std::max(worst, std::abs(static_cast<int>(ours[i]) - theirs[i]));
    }
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
}  // namespace quillmere::tools
