// Acting on another process's windows as a person would, through the
// messages any accessibility or test tool uses. Windows build only.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>

namespace quillmere::test {

// Waits up to timeout_ms for a top-level window of that class and title.
HWND wait_for_window(const wchar_t* window_class, const std::string& title, int timeout_ms);

// The same, among the windows of one process only; null on time-out.
HWND wait_for_process_window(DWORD process_id, const wchar_t* window_class,
                             const std::string& title, int timeout_ms);

// A visible top-level window of that class and title of the process, now;
// null when there is none.
HWND find_process_window(DWORD process_id, const wchar_t* window_class, const std::string& title);

// The text of a message box (its static text control).
std::string message_box_text(HWND box);

// Presses the box's OK button and returns when the box is gone.
void press_ok(HWND box);

// The text any window shows, also a control of another process (WM_GETTEXT
// reaches into the control, where GetWindowText would not).
std::string window_text(HWND hwnd);
std::string class_name(HWND hwnd);

// The direct children of a window in their Z order, which for controls
// created one after the other at the bottom is their creation order.
std::vector<HWND> child_windows(HWND parent);

// A press of the button by a person: posted, so that a modal dialog the
// press opens does not hold the caller.
void click(HWND button);

// Replaces an edit control's text; the control reports EN_CHANGE to its
// parent as it does for the user's typing.
void set_text(HWND edit, const std::string& text);

// Moves a trackbar to a position and reports it to the parent as the end of
// a drag does (TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK).
void drag_slider(HWND trackbar, int position);

// Picks an entry of a drop-down list as a click in the open list does.
void pick_combo_entry(HWND combo, int index);

// Answers an open or save dialog: types the full path into its file name
// field and presses its default button. Returns false when the dialog has
// no field of its own to type in.
bool answer_file_dialog(HWND dialog, const std::string& full_path);

}  // namespace quillmere::test
#endif
