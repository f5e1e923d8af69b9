// Acting on another process's windows as a person would, through the
// messages any accessibility or test tool uses. Windows build only.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace quillmere::test {

// Waits up to timeout_ms for a top-level window of that class and title.
HWND wait_for_window(const wchar_t* window_class, const std::string& title, int timeout_ms);

// The text of a message box (its static text control).
std::string message_box_text(HWND box);

// Presses the box's OK button and returns when the box is gone.
void press_ok(HWND box);

}  // namespace quillmere::test
#endif
