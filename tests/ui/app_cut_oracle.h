// What the window's clips are judged by, apart from the window: an input's
// real length as the test's own ffmpeg decodes it and the tests' WAV reader
// counts it, the length the test's own ffprobe reports, and the length a
// clip of a shown cut must have.
#pragma once

#include <algorithm>
#include <locale>
#include <optional>
#include <sstream>
#include <string>

#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"
#include "wav_reader.h"

namespace quillmere::ui {

// One MP3 frame at 44.1 kHz, which a cut may gain or lose at either end,
// and a sample at either end of the clip's own rate.
inline constexpr double kClipTolerance = 1152.0 / 44100 + 2.0 / 8000;

// The shortest clip SvxLink finishes playing: 1024 samples at 16000 Hz.
// A clip for it may be made up to that length.
inline constexpr double kShortestSvxLinkClip = 1024.0 / 16000;

// Seconds of audio in `input`, decoded to 16-bit mono at 16000 Hz.
inline double decoded_seconds(const std::string& input) {
  const std::string wav = input + ".medido.wav";
  const auto made =
      platform::run_hidden({test::test_ffmpeg_path(), "-y", "-hide_banner", "-loglevel", "error",
                            "-i", input, "-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le", wav});
  const auto facts = test::read_wav(platform::path_from_utf8(wav));
  std::filesystem::remove(platform::path_from_utf8(wav));
  if (made.exit_code != 0 || !facts) return 0;
  return static_cast<double>(facts->frames()) / 16000;
}

// The length ffprobe reports for `input`, which may be an estimate.
inline std::optional<double> probed_seconds(const std::string& input) {
  const auto probed =
      platform::run_hidden({test::test_ffprobe_path(), "-v", "error", "-show_entries",
                            "format=duration", "-of", "default=noprint_wrappers=1:nokey=1", input});
  if (probed.exit_code != 0) return std::nullopt;
  std::istringstream text(probed.out);
  text.imbue(std::locale::classic());
  double seconds = 0;
  if (!(text >> seconds)) return std::nullopt;
  return seconds;
}

// The cut as the window shows it: both ends within [0, duration], the end
// not before the start.
struct ShownCutOracle {
  double start = 0;
  double end = 0;
};
inline ShownCutOracle shown_within(double start, double end, double duration) {
  start = std::min(std::max(start, 0.0), duration);
  end = std::min(std::max(end, 0.0), duration);
  return {start, std::max(start, end)};
}

// Whether a clip of `clip` seconds at `rate` is the stretch [start, end) of
// an input with `real` seconds of audio: the cut, shortened by the input's
// real end, and for SvxLink perhaps made up to the shortest clip it plays.
// With the silence at the ends cut, the clip may also be shorter by the
// silence an MP3 encoder leaves at a join (some 60 ms at most).
inline bool clip_is_cut(double clip, int rate, double start, double end, double real,
                        bool silence_cut) {
  const double expected = std::min(end, real) - start;
  const double below = kClipTolerance + (silence_cut ? 0.06 : 0.0);
  if (clip <= expected + kClipTolerance && clip >= expected - below) return true;
  return rate == 16000 && expected < kShortestSvxLinkClip + kClipTolerance &&
         clip <= kShortestSvxLinkClip + kClipTolerance && clip >= expected - below;
}

}  // namespace quillmere::ui
