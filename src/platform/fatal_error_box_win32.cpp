#include <windows.h>

#include "platform/fatal_error_box.h"
#include "platform/text.h"

namespace quillmere::platform {

void show_fatal_error_box(const std::string& title, const std::string& message) noexcept {
  try {
    MessageBoxW(nullptr, to_wide(message).c_str(), to_wide(title).c_str(), MB_ICONERROR | MB_OK);
  } catch (...) {
    // Nothing is left to tell the user with.
  }
}

}  // namespace quillmere::platform
