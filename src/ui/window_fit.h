// The main window's first size: what its widgets ask for, at least the
// design size, at most what the screen leaves room for.
#pragma once

#include "gui/geometry.h"

namespace quillmere::ui {

using Size = gui::Size;

inline constexpr Size kMinimumWindowSize{760, 430};

Size fitted_window_size(Size requested, Size screen);

}  // namespace quillmere::ui
