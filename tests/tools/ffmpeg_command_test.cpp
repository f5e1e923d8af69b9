/*
 * Checks that the ffmpeg and ffprobe command builders return exact argument lists. `expected`
 * builds the reference list for the WAV conversion and `expected_decode` builds it for the
 * raw-sample decode. Both share `input_to_rate`, so the cut and the rate sit in the same place in
 * each. Each test compares a builder's whole output with these lists, or checks fixed positions in
 * it. The tests cover cut rounding, the raw sample format, decoding into a file, the gain filter,
 * native path form and the `file:` prefix on every path the tools read or write.
 */
#include "tools/ffmpeg_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "platform/paths.h"
#include "tools/native_path.h"

namespace quillmere::tools {
namespace {

using Args = std::vector<std::string>;

// Non-ASCII letters and a space in these paths check that each path stays one argument, unquoted.
const std::filesystem::path kFfmpeg = platform::path_from_utf8("/opt/ff/ffmpeg");
const std::filesystem::path kIn = platform::path_from_utf8("/música/meu áudio.mp3");
const std::filesystem::path kOut = platform::path_from_utf8("/saída/x.wav");

// A path as the tools receive it: named with the file protocol, so that no
// name is read as another protocol or as an option.
std::string file_arg(const std::filesystem::path& path) {
  return "file:" + native_path_text(path);
}

// The arguments from the input to the rate, which the conversion and the
// decode share.
Args input_to_rate(const Args& cut_before_input, const Args& cut_after_input,
                   const std::string& rate) {
  // Arguments before `-i` are input options, so a start point given here makes ffmpeg seek in the
  // input rather than decode and discard.
  Args args = cut_before_input;
  args.push_back("-i");
  args.push_back(file_arg(kIn));
  // A length placed after the input limits the output, counted from the seek point.
  args.insert(args.end(), cut_after_input.begin(), cut_after_input.end());
  // Drops any video stream, mixes down to one channel, then resamples to `rate`.
  for (const char* a : {"-vn", "-ac", "1", "-ar"}) args.emplace_back(a);
  args.push_back(rate);
  return args;
}

Args expected(const Args& cut_before_input, const Args& cut_after_input, const std::string& rate) {
  // `-y` overwrites an existing output file; the decode to standard output has no file to
  // overwrite, so it leaves `-y` out.
  Args args{native_path_text(kFfmpeg), "-y", "-hide_banner", "-loglevel", "error"};
  const Args middle = input_to_rate(cut_before_input, cut_after_input, rate);
  args.insert(args.end(), middle.begin(), middle.end());
  // Encodes to 16-bit PCM WAV, strips the input's metadata, and uses bitexact flags so that
  // encoder-specific fields stay out of the file.
  for (const char* a : {"-c:a", "pcm_s16le", "-map_metadata", "-1", "-fflags", "+bitexact", "-f",
                        "wav"}) {
    args.emplace_back(a);
  }
  args.push_back(file_arg(kOut));
  return args;
}

// The decode that the measure and the waveform read: the same cut and steps
// up to the encoding, raw samples to standard output instead.
Args expected_decode(const Args& cut_before_input, const Args& cut_after_input,
                     const std::string& rate, const char* format) {
  Args args{native_path_text(kFfmpeg), "-hide_banner", "-loglevel", "error"};
  const Args middle = input_to_rate(cut_before_input, cut_after_input, rate);
  args.insert(args.end(), middle.begin(), middle.end());
  // `-` writes to standard output; `-flush_packets 0` lets the muxer batch writes instead of
  // flushing each packet.
  for (const char* a : {"-flush_packets", "0", "-f", format, "-"}) args.emplace_back(a);
  return args;
}

// `before` and `after` are the cut arguments expected before and after `-i` for the given `start`,
// `end` and `rate`.
struct Case {
  const char* name;
  std::optional<double> start;
  std::optional<double> end;
  int rate;
  Args before;
  Args after;
};

TEST(BuildFfmpegCommand, CutAndRateOfTheConversionAndOfTheDecode) {
  const double tiny = 0.0004;
  // Traced: start 10 and end 70.5 give `-ss 10.000` and `-t 60.500`. A zero start gives no `-ss`.
  // An empty or reversed cut keeps `-ss` but drops `-t`. An end alone gives nothing. A cut of
  // 0.0004 s still emits `-t 0.000`.
  const Case cases[] = {
      {"no cut", std::nullopt, std::nullopt, 16000, {}, {}},
      {"start 0", 0.0, 30.0, 16000, {}, {"-t", "30.000"}},
      {"start and end", 10.0, 70.5, 8000, {"-ss", "10.000"}, {"-t", "60.500"}},
      {"empty cut", 12.5, 12.5, 16000, {"-ss", "12.500"}, {}},
      {"end before start", 20.0, 10.0, 16000, {"-ss", "20.000"}, {}},
      {"start without end", 5.0, std::nullopt, 44100, {"-ss", "5.000"}, {}},
      {"end without start", std::nullopt, 9.0, 16000, {}, {}},
      {"cut under half a thousandth", 1.0, 1.0 + tiny, 16000, {"-ss", "1.000"}, {"-t", "0.000"}},
      // The length comes from the unrounded points: 2.0004 - 1.0006 = 0.9998.
      {"length from unrounded points", 1.0006, 2.0004, 16000, {"-ss", "1.001"}, {"-t", "1.000"}},
  };
  // One case table serves all three builders, since the cut and rate must match between conversion
  // and decode.
  for (const auto& c : cases) {
    EXPECT_EQ(build_ffmpeg_command(kFfmpeg, kIn, kOut, c.rate, c.start, c.end),
              expected(c.before, c.after, std::to_string(c.rate)))
        << c.name;
    EXPECT_EQ(build_decode_command(kFfmpeg, kIn, c.rate, c.start, c.end, RawSamples::f32),
              expected_decode(c.before, c.after, std::to_string(c.rate), "f32le"))
        << c.name;
    EXPECT_EQ(build_decode_command(kFfmpeg, kIn, c.rate, c.start, c.end, RawSamples::s16),
              expected_decode(c.before, c.after, std::to_string(c.rate), "s16le"))
        << c.name;
  }
}

TEST(BuildDecodeCommand, IntoAFileReplacesItAndKeepsTheSameSteps) {
  Args want = expected_decode({"-ss", "10.000"}, {"-t", "60.500"}, "8000", "f32le");
  // The file form puts `-y` right after the program, drops the flush setting and swaps `-` for the
  // output file.
  want.insert(want.begin() + 1, "-y");
  // A file takes the blocks as they come: no pipe to spare small writes.
  want.erase(std::find(want.begin(), want.end(), "-flush_packets"), std::find(want.begin(), want.end(), "-f"));
  want.back() = file_arg(kOut);
  EXPECT_EQ(build_decode_command(kFfmpeg, kIn, 8000, 10.0, 70.5, RawSamples::f32, kOut), want);
}

TEST(BuildFfmpegCommand, AGainIsAVolumeFilterBeforeTheMixAndTheRate) {
  const Args args = build_ffmpeg_command(kFfmpeg, kIn, kOut, 44100, std::nullopt, std::nullopt, -2.25);
  const auto vn = std::find(args.begin(), args.end(), "-vn");
  // Guards the five-element slice below against a missing `-vn` or a short list.
  ASSERT_GE(std::distance(vn, args.end()), 5);
  // The gain goes in as a volume filter formatted to three decimals, so -2.25 becomes
  // `volume=-2.250dB`.
  EXPECT_EQ((Args(vn, vn + 5)), (Args{"-vn", "-af", "volume=-2.250dB", "-ac", "1"}));
}

TEST(BuildFfmpegCommand, NoCutHasTwentyOneElementsWithInputAtSix) {
  const Args args = build_ffmpeg_command(kFfmpeg, kIn, kOut, 16000, std::nullopt, std::nullopt);
  // 5 leading arguments + `-i` and input + 5 for mix and rate + 8 for encoding + output = 21,
  // which puts `-i` at 5 and the input at 6.
  ASSERT_EQ(args.size(), 21u);
  EXPECT_EQ(args[5], "-i");
  EXPECT_EQ(args.back(), file_arg(kOut));
}

TEST(BuildFfmpegCommand, PathsGoInNativeFormAsSingleElements) {
  const Args args = build_ffmpeg_command(
      platform::path_from_utf8("C:/ff//ffmpeg.exe"), platform::path_from_utf8("C:/Músicas/a b.mp3"),
      platform::path_from_utf8("C:/saída/./c.wav"), 16000, std::nullopt, std::nullopt);
#ifdef _WIN32
  // The double slash and the `.` segment are folded away on both platforms; only Windows turns
  // separators into backslashes.
  EXPECT_EQ(args[0], "C:\\ff\\ffmpeg.exe");
  EXPECT_EQ(args[6], "file:C:\\Músicas\\a b.mp3");
  EXPECT_EQ(args.back(), "file:C:\\saída\\c.wav");
#else
  EXPECT_EQ(args[0], "C:/ff/ffmpeg.exe");
  EXPECT_EQ(args[6], "file:C:/Músicas/a b.mp3");
  EXPECT_EQ(args.back(), "file:C:/saída/c.wav");
#endif
}

// Every path a tool reads or writes goes with the file protocol, whatever
// its name says: a protocol's name and colon, an option's dash, a drive, a
// network share, a relative name. The tool itself is started by its path.
TEST(BuildFfmpegCommand, EveryPathTheToolsReadOrWriteIsAFileUrl) {
  // Each name would otherwise read as a protocol, an option, standard input or output, a drive or
  // a share.
  const char* const names[] = {"concat:x.mp3",
                               "pipe:0.mp3",
                               "http:y.mp3",
                               "file:z.mp3",
                               "subfile,,start,0,end,400,,:x.mp3",
                               "-x.mp3",
                               "-",
                               "pasta/-i",
                               "/música/a.mp3",
                               "C:/Músicas/a.mp3",
                               "//servidor/pasta/a.mp3"};
  const auto ffmpeg = platform::path_from_utf8("ffmpeg");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const auto path = platform::path_from_utf8(name);
    const std::string want = "file:" + native_path_text(path);
    const Args conversion = build_ffmpeg_command(ffmpeg, path, path, 16000, 1.0, 2.0);
    // The argument after `-i` is the input.
    EXPECT_EQ(*(std::find(conversion.begin(), conversion.end(), "-i") + 1), want);
    EXPECT_EQ(conversion.back(), want);
    const Args decode = build_decode_command(ffmpeg, path, 8000, 1.0, 2.0, RawSamples::s16, path);
    EXPECT_EQ(*(std::find(decode.begin(), decode.end(), "-i") + 1), want);
    EXPECT_EQ(decode.back(), want);
    EXPECT_EQ(build_ffprobe_command(ffmpeg, path).back(), want);
    // The program is started by its plain native path, never with the `file:` prefix.
    EXPECT_EQ(conversion.front(), native_path_text(ffmpeg));
  }
#ifdef _WIN32
  // A network share keeps its leading double backslash after the prefix.
  EXPECT_EQ(
      build_ffprobe_command(ffmpeg, platform::path_from_utf8("//servidor/pasta/a.mp3")).back(),
      "file:\\\\servidor\\pasta\\a.mp3");
#endif
}

TEST(BuildFfprobeCommand, AsksForTheBareDuration) {
  // `nk=1:nw=1` prints the bare duration value, without its key and without the section wrapper.
  EXPECT_EQ(build_ffprobe_command(platform::path_from_utf8("/x/ffprobe"), kIn),
            (Args{native_path_text(std::string_view("/x/ffprobe")), "-v", "error", "-show_entries",
                  "format=duration", "-of", "default=nk=1:nw=1", file_arg(kIn)}));
}

}  // namespace
}  // namespace quillmere::tools
