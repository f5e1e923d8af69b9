/*
 * Looks up a format row by exact label, falling back to the table's first row.
 */
#include "ui/presets.h"

namespace quillmere::ui {

const Preset& preset_for_label(const std::string& label) {
  for (const Preset& preset : PRESETS) {
    if (label == preset.label) return preset;
  }
  return PRESETS.front();
}

}  // namespace quillmere::ui
