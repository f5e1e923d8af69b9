// The two output formats the program writes.
#pragma once

#include <array>
#include <string>

namespace quillmere::ui {

struct Preset {
  const char* label;
  int sample_rate;
};

// The first row is the default.
inline constexpr std::array<Preset, 2> PRESETS{{
    {"SvxLink (WAV PCM 16-bit, mono, 16000 Hz)", 16000},
    {"EchoLink (WAV PCM 16-bit, mono, 8000 Hz)", 8000},
}};

// The row whose label is exactly `label`, else the first row.
const Preset& preset_for_label(const std::string& label);

}  // namespace quillmere::ui
