// The main window's first size: what its widgets ask for, at least the
// design size, at most what the screen leaves room for.
#pragma once

namespace quillmere::ui {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

inline constexpr Size kMinimumWindowSize{760, 430};

Size fitted_window_size(Size requested, Size screen);

}  // namespace quillmere::ui
