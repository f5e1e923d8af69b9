// Clips right for the air: the level and the silence at the ends of a cut,
// measured by the program itself on the samples ffmpeg decodes, and the cut
// and gain that follow from them (peak at -6 dBFS, silence below -45 dBFS
// trimmed to 50 ms at each end). The cut is measured as it will be written:
// at the format's rate, through the conversion's own steps, in floating
// point, so that what the resampling lifts past full scale is measured, not
// clipped away first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "clips/level_meter.h"
#include "tools/tool_run.h"

namespace quillmere::tools {

inline constexpr double kTargetPeakDbfs = -6.0;
inline constexpr double kSilenceKeptSeconds = 0.050;

// What the user asks of a clip's level and of the silence at its ends.
struct AirOptions {
  bool normalize = false;     // the peak brought to kTargetPeakDbfs
  bool trim_silence = false;  // the silence at the ends cut to kSilenceKeptSeconds
  bool any() const { return normalize || trim_silence; }
};

// What to write for the cut that starts at `cut_start` in the input, once
// measured.
struct AirCut {
  double start = 0;     // seconds in the input
  double end = 0;       // seconds in the input
  double gain_db = 0;   // 0 when the level is kept
  double head_cut = 0;  // seconds of silence left out at the start
  double tail_cut = 0;  // and at the end
  // The same cut in samples of the decode that was measured: the clip is
  // samples [first_sample, end_sample) of it.
  std::uint64_t first_sample = 0;
  std::uint64_t end_sample = 0;
};

// The cut and gain that `normalize` and `trim_silence` ask for, from a
// meter fed with the cut decoded at `rate`. Throws quillmere::Error with the
// text for the user when the cut is silent throughout.
AirCut air_cut(const clips::LevelMeter& meter, int rate, double cut_start, bool normalize,
               bool trim_silence);

// "-6.0 dB" style text for the user, with a comma: "+8,5 dB".
std::string gain_text(double gain_db);
// The line the result box adds: the gain applied and the silence cut.
std::string air_cut_summary(const AirCut& cut, bool normalize, bool trim_silence);
std::string air_cut_summary(const AirCut& cut, const AirOptions& options);

// Decodes the cut once, streaming, as 32-bit floats, and measures it. Throws quillmere::Error
// with ffmpeg's message, or "Falha ao medir o volume.", when the decode fails. `on_start` is
// told of the run.
clips::LevelMeter measure_level(const std::filesystem::path& ffmpeg,
                                const std::filesystem::path& input, int rate,
                                std::optional<double> trim_start, std::optional<double> trim_end,
                                const OnStart& on_start = {});

}  // namespace quillmere::tools
