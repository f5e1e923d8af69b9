// A native error box that needs no widget toolkit, so it can report that
// the toolkit itself failed.
#pragma once

#include <string>

namespace quillmere::platform {

// Windows: MessageBoxW with no owner and style 16 (MB_ICONERROR, one OK
// button); returns when the user has dismissed it. Elsewhere there is no
// such box: title and message go to standard error. Never fails.
void show_fatal_error_box(const std::string& title, const std::string& message) noexcept;

}  // namespace quillmere::platform
