// The one QApplication of the process, made by the first Window.
#pragma once

namespace quillmere::gui {

// Creates the QApplication on the first call; throws quillmere::Error when
// there is no display to show a window on.
void start_toolkit();

}  // namespace quillmere::gui
