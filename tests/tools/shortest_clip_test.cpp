// A clip for SvxLink never comes out shorter than its daemon plays to the
// end (1024 samples): a shorter cut is completed with silence after it, by
// the conversion's ffmpeg path and by the levelled one alike, and checked at
// that length. Other formats keep the cut's length. The clips are read by
// the tests' own reader.
#include "clips/shortest_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "clips/wav_check.h"
#include "platform/paths.h"
#include "test_support.h"
#include "tools/verified_conversion.h"
#include "wav_reader.h"

namespace fs = std::filesystem;

namespace quillmere::tools {
namespace {

using test::error_of;

// The 16-bit samples of a mono clip, read after the header the reader found.
std::vector<std::int16_t> clip_samples(const fs::path& clip) {
  const std::string bytes = test::read_file(clip);
  const auto facts = test::parse_wav(bytes);
  if (!facts || facts->bits != 16 || facts->channels != 1) return {};
  std::vector<std::int16_t> samples;
  const auto end = static_cast<std::size_t>(facts->data_offset + facts->data_size);
  for (auto at = static_cast<std::size_t>(facts->data_offset); at + 1 < end; at += 2) {
    samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                                static_cast<unsigned char>(bytes[at + 1]) << 8));
  }
  return samples;
}

// A canonical clip of `samples` samples of a constant value, written here.
std::string canonical_clip(int rate, std::uint32_t samples) {
  auto le = [](std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  std::string clip = "RIFF";
  le(clip, 36 + 2 * samples, 4);
  clip += "WAVEfmt ";
  le(clip, 16, 4);
  le(clip, 1, 2);
  le(clip, 1, 2);
  le(clip, static_cast<std::uint32_t>(rate), 4);
  le(clip, static_cast<std::uint32_t>(rate) * 2, 4);
  le(clip, 2, 2);
  le(clip, 16, 2);
  clip += "data";
  le(clip, 2 * samples, 4);
  for (std::uint32_t i = 0; i < samples; ++i) le(clip, 1000, 2);
  return clip;
}

TEST(ShortestClip, SilenceCompletesOnlyASvxLinkClipWithSoundButTooFewSamples) {
  const struct {
    std::uint64_t samples;
    int rate;
    std::uint64_t silence;
  } cases[] = {
      {0, 16000, 0},  // no clip at all: refused as such, never completed
      {1, 16000, 1023},   {480, 16000, 544}, {1023, 16000, 1}, {1024, 16000, 0}, {1025, 16000, 0},
      {160000, 16000, 0}, {1, 8000, 0},      {480, 8000, 0},   {480, 44100, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clips::completing_silence(c.samples, c.rate), c.silence)
        << c.samples << " samples at " << c.rate << " Hz";
  }
}

TEST(ShortestClip, TheCheckOfAWrittenClipRefusesOneSvxLinkCannotFinish) {
  test::TempDir dir{"clipe curto"};
  const fs::path clip = dir.path() / "c.wav";
  const struct {
    int rate;
    std::uint32_t samples;
    bool refused;
  } cases[] = {
      {16000, 1, true}, {16000, 1023, true}, {16000, 1024, false},
      {8000, 1, false}, {8000, 1023, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.samples) + " samples at " + std::to_string(c.rate));
    test::write_file(clip, canonical_clip(c.rate, c.samples));
    const std::string error = error_of([&] { clips::verify_wav(clip, c.rate, std::nullopt); });
    if (c.refused) {
      EXPECT_NE(error.find("menos que as 1024"), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
    }
  }
}

TEST(ShortestClip, CompletingLeavesWhatIsNoShortSvxLinkClipAsItIs) {
  test::TempDir dir{"clipe curto"};
  const fs::path clip = dir.path() / "c.wav";
  const struct {
    int rate;
    std::string bytes;
  } untouched[] = {
      {8000, canonical_clip(8000, 10)},      // not for SvxLink
      {16000, canonical_clip(16000, 1024)},  // long enough
      {16000, canonical_clip(16000, 0)},     // no sound: refused, not completed
      {16000, "não é um WAV"},
      {16000, canonical_clip(16000, 10).replace(20, 2, "\x03\x00", 2)},  // floats, not PCM
  };
  for (const auto& c : untouched) {
    test::write_file(clip, c.bytes);
    EXPECT_EQ(clips::complete_with_silence(clip, c.rate), 0u);
    EXPECT_EQ(test::read_file(clip), c.bytes);
  }
  test::write_file(clip, canonical_clip(16000, 3));
  EXPECT_EQ(clips::complete_with_silence(clip, 16000), 1021u);
  const auto facts = test::read_wav(clip);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->frames(), 1024u);
  EXPECT_EQ(test::read_file(clip).size(), 44u + 2048u);
  const std::vector<std::int16_t> samples = clip_samples(clip);
  ASSERT_EQ(samples.size(), 1024u);
  EXPECT_EQ(std::vector<std::int16_t>(samples.begin(), samples.begin() + 3),
            std::vector<std::int16_t>(3, 1000));
  EXPECT_EQ(std::vector<std::int16_t>(samples.begin() + 3, samples.end()),
            std::vector<std::int16_t>(1021, 0));
}

// Seeded random clips of every length around the shortest, at each rate:
// completing one keeps its samples and adds silence up to 1024 samples for
// SvxLink alone, and the check of a written clip then takes it.
TEST(ShortestClip, RandomClipsAreCompletedToTheShortestAndKeepTheirSamples) {
  test::TempDir dir{"clipes aleatorios"};
  const fs::path clip = dir.path() / "c.wav";
  std::mt19937 random(20261217);
  const int rates[] = {16000, 8000};
  for (int i = 0; i < 400; ++i) {
    const int rate = rates[random() % 2];
    const auto samples = static_cast<std::uint32_t>(1 + random() % 1600);
    std::string bytes = canonical_clip(rate, samples);
    for (std::size_t at = 44; at < bytes.size(); ++at) bytes[at] = static_cast<char>(random());
    test::write_file(clip, bytes);
    SCOPED_TRACE(std::to_string(samples) + " samples at " + std::to_string(rate));
    const std::uint64_t want = rate == 16000 ? std::max<std::uint64_t>(samples, 1024) : samples;
    ASSERT_EQ(clips::complete_with_silence(clip, rate), want - samples);
    const std::string after = test::read_file(clip);
    const auto facts = test::parse_wav(after);
    ASSERT_TRUE(facts);
    ASSERT_EQ(facts->frames(), want);
    ASSERT_EQ(after.substr(0, bytes.size()).substr(44), bytes.substr(44));
    ASSERT_EQ(after.substr(bytes.size()),
              std::string(static_cast<std::size_t>(2 * (want - samples)), '\0'));
    ASSERT_EQ(error_of([&] { clips::verify_wav(clip, rate, std::nullopt); }), "");
  }
}

class ShortCut : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
    test::make_tone(platform::path_to_utf8(input), 2.0, 16000, 1);
  }
  test::TempDir dir{"corte curto ção"};
  const fs::path input = dir.path() / "tom.wav";
  const fs::path output = dir.path() / platform::path_from_utf8("saída.wav");
};

// The clip's length in samples for a cut, through both ways of writing it:
// the cut's own samples first, then silence up to 1024 for SvxLink alone.
// Seeded random short cuts through the conversion, plain and levelled, for
// both formats: the clip holds the cut's samples, then for SvxLink silence
// up to 1024 samples, never fewer.
TEST_F(ShortCut, RandomShortCutsComeOutAtLeastAsLongAsSvxLinkFinishes) {
  std::mt19937 random(20261217);
  for (int i = 0; i < 16; ++i) {
    const int rate = random() % 2 ? 16000 : 8000;
    const double start = 0.1 + 0.001 * static_cast<double>(random() % 1000);
    const double length = 0.001 * static_cast<double>(1 + random() % 120);
    Conversion c;
    c.ffmpeg = platform::path_from_utf8(test::test_ffmpeg_path());
    c.input = input;
    c.output = output;
    c.sample_rate = rate;
    c.trim_start = start;
    c.trim_end = start + length;
    c.expected = clips::ExpectedLength{length, false};
    c.air = {.normalize = random() % 2 == 0, .trim_silence = random() % 3 == 0};
    SCOPED_TRACE(std::to_string(length) + " s from " + std::to_string(start) + " at " +
                 std::to_string(rate) + (c.air.normalize ? " levelled" : "") +
                 (c.air.trim_silence ? " trimmed" : ""));
    ConvertedClip done;
    ASSERT_EQ(error_of([&] { done = convert_verified(c); }), "");
    const std::vector<std::int16_t> samples = clip_samples(output);
    const auto cut = static_cast<std::uint64_t>(samples.size()) - done.completing_silence;
    EXPECT_NEAR(static_cast<double>(cut) / rate, length, 1.5 / rate + 0.0005);
    if (rate == 16000) {
      EXPECT_EQ(samples.size(), std::max<std::uint64_t>(cut, 1024));
    } else {
      EXPECT_EQ(done.completing_silence, 0u);
    }
    for (auto k = static_cast<std::size_t>(cut); k < samples.size(); ++k)
      ASSERT_EQ(samples[k], 0) << k;
  }
}

TEST_F(ShortCut, ACutTooShortForSvxLinkIsCompletedWithSilenceAfterIt) {
  const struct {
    const char* name;
    int rate;
    double start, end;
    AirOptions air;
    std::uint64_t cut_samples;
    std::uint64_t clip_samples;
  } cases[] = {
      {"30 ms for SvxLink", 16000, 0.5, 0.53, {}, 480, 1024},
      {"30 ms levelled", 16000, 0.5, 0.53, {.normalize = true}, 480, 1024},
      {"30 ms with the silence cut", 16000, 0.5, 0.53, {.trim_silence = true}, 480, 1024},
      {"one millisecond", 16000, 0.5, 0.501, {}, 16, 1024},
      {"the shortest", 16000, 0.5, 0.564, {}, 1024, 1024},
      {"longer", 16000, 0.5, 0.6, {.normalize = true}, 1600, 1600},
      {"30 ms for EchoLink", 8000, 0.5, 0.53, {}, 240, 240},
      {"30 ms for EchoLink levelled", 8000, 0.5, 0.53, {.normalize = true}, 240, 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Conversion conversion;
    conversion.ffmpeg = platform::path_from_utf8(test::test_ffmpeg_path());
    conversion.input = input;
    conversion.output = output;
    conversion.sample_rate = c.rate;
    conversion.trim_start = c.start;
    conversion.trim_end = c.end;
    conversion.expected = clips::ExpectedLength{c.end - c.start, false};
    conversion.air = c.air;
    ConvertedClip done;
    ASSERT_EQ(error_of([&] { done = convert_verified(conversion); }), "");
    EXPECT_EQ(done.completing_silence, c.clip_samples - c.cut_samples);
    const auto facts = test::read_wav(output);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->sample_rate, static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(facts->data_offset, 44u);
    const std::vector<std::int16_t> samples = clip_samples(output);
    ASSERT_EQ(samples.size(), c.clip_samples);
    // The cut is the tone; what follows it is digital silence.
    int loud = 0;
    for (std::size_t i = 0; i < c.cut_samples; ++i) loud += samples[i] != 0;
    EXPECT_GT(loud, 0);
    for (auto i = static_cast<std::size_t>(c.cut_samples); i < c.clip_samples; ++i) {
      ASSERT_EQ(samples[i], 0) << "sample " << i;
    }
  }
}

}  // namespace
}  // namespace quillmere::tools
