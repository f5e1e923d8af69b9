/*
 * Converts between UTF-8 text and std::filesystem::path through std::u8string, so the bytes are
 * read as UTF-8 on every platform.
 */
#include "platform/paths.h"

namespace quillmere::platform {

std::filesystem::path path_from_utf8(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace quillmere::platform
