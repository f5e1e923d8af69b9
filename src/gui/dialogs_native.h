// The backend's own file dialog and message box, modal to the window. Only
// the system dialogs (dialogs.cpp) call these, and only for a window that is
// still open.
#pragma once

#include <optional>
#include <string>

#include "gui/dialogs.h"

namespace quillmere::gui::backend {

std::optional<std::string> ask_file(Window& owner, const FileDialogRequest& request);
void show_message(Window& owner, const MessageBoxRequest& request);
// True once the window has been closed: its loop has ended or is ending.
bool window_closed(const Window& owner);

}  // namespace quillmere::gui::backend
