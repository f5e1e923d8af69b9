// The preview's render: the cut as "Converter" would write it, levelled and
// trimmed when the options for the air are on (measured at the format's
// rate, as the conversion measures), rendered by ffmpeg at 44.1 kHz for the
// sound device.
#pragma once

#include <filesystem>
#include <optional>

#include "tools/air_level.h"
#include "tools/tool_run.h"

namespace quillmere::tools {

inline constexpr int kPreviewRate = 44100;

struct PreviewRender {
  std::filesystem::path ffmpeg{};
  std::filesystem::path input{};
  std::filesystem::path output{};  // a WAV file ffmpeg creates or replaces
  std::optional<double> trim_start{};
  std::optional<double> trim_end{};
  AirOptions air{};
  int format_rate = 0;  // the rate the clip would have, where the level is measured
  // Told of each run, the measure's and the render's, once it has started.
  OnStart on_start{};
};

// Measures the cut when an option asks for it, then renders it. Throws
// quillmere::Error: the measure's failures as measure_level and air_cut
// give them; a render that exits with a non-zero status fails with its
// standard error, else its standard output, else "Falha ao reproduzir.".
void render_preview(const PreviewRender& render);

}  // namespace quillmere::tools
