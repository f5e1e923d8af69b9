/*
 * Prints the title and the message to standard error, one line each, flushed at once.
 */
#include <cstdio>

#include "platform/fatal_error_box.h"

namespace quillmere::platform {

void show_fatal_error_box(const std::string& title, const std::string& message) noexcept {
  std::fprintf(stderr, "%s\n%s\n", title.c_str(), message.c_str());
  std::fflush(stderr);
}

}  // namespace quillmere::platform
