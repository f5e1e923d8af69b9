// The formats the window offers: the program's format table, its first row
// the default.
#pragma once

#include <string>

#include "clips/formats.h"

namespace quillmere::ui {

using Preset = clips::Format;

inline constexpr const auto& PRESETS = clips::kFormats;

// The row whose label is exactly `label`, else the first row.
inline const Preset& preset_for_label(const std::string& label) {
  return clips::format_for_label(label);
}

}  // namespace quillmere::ui
