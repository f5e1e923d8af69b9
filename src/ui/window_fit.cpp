#include "ui/window_fit.h"

#include <algorithm>

namespace quillmere::ui {

Size fitted_window_size(Size requested, Size screen) {
  int w = std::max(kMinimumWindowSize.width, requested.width);
  int h = std::max(kMinimumWindowSize.height, requested.height);
  // Leave room for the taskbar and the title bar, but never go below 300.
  w = std::min(w, std::max(300, screen.width - 40));
  h = std::min(h, std::max(300, screen.height - 80));
  return {w, h};
}

}  // namespace quillmere::ui
