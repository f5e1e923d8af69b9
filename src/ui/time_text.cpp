#include "ui/time_text.h"

#include <cmath>
#include <cstdio>

namespace quillmere::ui {

std::string _format_mmss(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) seconds = 0;
  const double minutes = std::floor(seconds / 60);
  double rest = std::floor(seconds - minutes * 60);
  if (rest > 59) rest = 59;  // a rounding step must not show 60 seconds
  char text[64];
  std::snprintf(text, sizeof text, "%02.0f:%02.0f", minutes, rest);
  return text;
}

}  // namespace quillmere::ui
