// Names that ffmpeg and ffprobe would read as one of their protocols or
// options, run through every way the program hands a path to them (the
// probe, the conversion, the levelled conversion's decode into its spill,
// the decode that the waveform and the measure read, the preview), with the
// real tools of the build under test. Each file holds a tone of a length of
// its own, and a decoy named as the protocol would read it holds another:
// the length found says which file was read.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/paths.h"
#include "test_support.h"
#include "tool_like_names.h"
#include "tools/duration_probe.h"
#include "tools/preview_render.h"
#include "tools/sample_decode.h"
#include "tools/verified_conversion.h"
#include "scoped_current_path.h"
#include "wav_reader.h"

namespace fs = std::filesystem;

namespace quillmere::tools {
namespace {

using test::NamedTone;

class FileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::test_ffmpeg_path().empty()) GTEST_SKIP() << "no ffmpeg for the tests";
    for (const NamedTone& named : test::tool_like_names()) test::make_named_tone(dir.path(), named);
    for (const NamedTone& decoy : test::tool_like_decoys()) test::make_named_tone(dir.path(), decoy);
  }

  // Every way a path reaches the tools, each giving the length it read.
  void expect_each_run_reads(const fs::path& input, double seconds, const fs::path& out_dir) {
    const fs::path ffmpeg = platform::path_from_utf8(test::test_ffmpeg_path());
    // MP3 frames round a length up by a few hundredths of a second.
    const double slack = 0.08;
    double probed = -1;
    EXPECT_EQ(test::error_of([&] {
                probed = probe_duration_seconds(platform::path_from_utf8(test::test_ffprobe_path()),
                                                input);
              }),
              "")
        << "probe";
    EXPECT_NEAR(probed, seconds, slack) << "probe";

    Conversion c;
    c.ffmpeg = ffmpeg;
    c.input = input;
    c.output = out_dir / platform::path_from_utf8("-saída.wav");
    c.sample_rate = 16000;
    EXPECT_EQ(test::error_of([&] { convert_verified(c); }), "") << "conversion";
    EXPECT_NEAR(test::wav_seconds(c.output), seconds, slack) << "conversion";

    c.air.normalize = true;
    EXPECT_EQ(test::error_of([&] { convert_verified(c); }), "") << "levelled conversion";
    EXPECT_NEAR(test::wav_seconds(c.output), seconds, slack) << "levelled conversion";

    std::uint64_t bytes = 0;
    EXPECT_EQ(test::error_of([&] {
                decode_cut({.ffmpeg = ffmpeg,
                            .input = input,
                            .rate = 8000,
                            .samples = RawSamples::s16,
                            .failure = "Falha."},
                           [&](std::string_view chunk) { bytes += chunk.size(); });
              }),
              "")
        << "decode";
    EXPECT_NEAR(static_cast<double>(bytes) / 2 / 8000, seconds, slack) << "decode";

    const fs::path preview = out_dir / platform::path_from_utf8("-prévia.wav");
    EXPECT_EQ(test::error_of([&] {
                render_preview({.ffmpeg = ffmpeg,
                                .input = input,
                                .output = preview,
                                .air = {.normalize = true},
                                .format_rate = 16000});
              }),
              "")
        << "preview";
    EXPECT_NEAR(test::wav_seconds(preview), seconds, slack) << "preview";
  }

  test::TempDir dir{"nomes de protocolo é"};
};

TEST_F(FileNames, EveryRunOfTheToolsReadsTheFileOfThatNameByAbsolutePath) {
  for (const NamedTone& named : test::tool_like_names()) {
    SCOPED_TRACE(named.name);
    const fs::path out = dir.path() / "saída absoluta";
    fs::create_directories(out);
    expect_each_run_reads(dir.path() / platform::path_from_utf8(named.name), named.seconds, out);
  }
}

TEST_F(FileNames, EveryRunOfTheToolsReadsTheFileOfThatNameByRelativePath) {
  const test::ScopedCurrentPath here(dir.path());
  fs::create_directories(dir.path() / "relativa");
  for (const NamedTone& named : test::tool_like_names()) {
    SCOPED_TRACE(named.name);
    expect_each_run_reads(platform::path_from_utf8(named.name), named.seconds, "relativa");
  }
}

// Seeded random names built from what the tools would take for a protocol
// or an option, each converted and probed by its relative name: every clip
// is its own file's sound.
TEST_F(FileNames, RandomNamesLikeProtocolsAndOptionsAreTheirOwnFiles) {
#ifdef _WIN32
  const std::vector<std::string> starts = {
      "-", "--", "subfile,", "subfile,,start,0,,", "~", ".", "-i ", "file,", "concat,"};
#else
  const std::vector<std::string> starts = {"-",
                                           "--",
                                           "concat:",
                                           "pipe:",
                                           "pipe:1",
                                           "http:",
                                           "https:",
                                           "file:",
                                           "data:",
                                           "async:",
                                           "cache:",
                                           "crypto:",
                                           "fd:",
                                           "tcp:",
                                           "udp:",
                                           "tee:",
                                           "subfile,,start,0,end,99,,:",
                                           "file:-",
                                           "-i ",
                                           "concat:x.mp3|"};
#endif
  const std::vector<std::string> middles = {"x", "a b", "ção", "0", "z.mp3", "é", "-", ",", "%d"};
  std::mt19937 random(20261217);
  const fs::path folder = dir.path() / "aleatorios";
  fs::create_directories(folder);
  const test::ScopedCurrentPath here(folder);
  const fs::path ffmpeg = platform::path_from_utf8(test::test_ffmpeg_path());
  const fs::path ffprobe = platform::path_from_utf8(test::test_ffprobe_path());
  for (int i = 0; i < 12; ++i) {
    std::string name = starts[random() % starts.size()];
    for (std::size_t k = 1 + random() % 3; k > 0; --k) name += middles[random() % middles.size()];
    name += "_" + std::to_string(i) + ".mp3";
    SCOPED_TRACE(name);
    const double seconds = 0.4 + 0.25 * i;
    test::make_named_tone(folder, {name.c_str(), seconds});
    const fs::path input = platform::path_from_utf8(name);
    double probed = -1;
    EXPECT_EQ(test::error_of([&] { probed = probe_duration_seconds(ffprobe, input); }), "");
    EXPECT_NEAR(probed, seconds, 0.08);
    Conversion c;
    c.ffmpeg = ffmpeg;
    c.input = input;
    c.output = platform::path_from_utf8(name + ".wav");
    c.sample_rate = 8000;
    EXPECT_EQ(test::error_of([&] { convert_verified(c); }), "");
    EXPECT_NEAR(test::wav_seconds(c.output), seconds, 0.08);
  }
}

#ifdef _WIN32
// The long form of a Windows path ("\\?\C:\..."), which also names network
// shares ("\\?\UNC\server\share\..."), reaches the file too.
TEST_F(FileNames, TheLongFormOfAWindowsPathIsTheSameFile) {
  const NamedTone& named = test::tool_like_names()[2];
  const std::wstring absolute = platform::make_absolute(dir.path()).wstring();
  const fs::path long_form = fs::path(L"\\\\?\\" + absolute) / platform::path_from_utf8(named.name);
  fs::create_directories(dir.path() / "longa");
  expect_each_run_reads(long_form, named.seconds, dir.path() / "longa");
}
#endif

}  // namespace
}  // namespace quillmere::tools
