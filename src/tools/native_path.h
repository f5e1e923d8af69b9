// The text of a path as it goes onto a tool's command line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillmere::tools {

enum class PathStyle { posix, windows };

// Separators become the style's own (on Windows "/" and "\" both count);
// repeated separators, "." components and a trailing separator go; ".."
// and relative paths stay as written, unlike lexically_normal. A Windows
// drive ("C:") and the leading "\\" of a network path are kept, as is a
// leading "//" on POSIX, which may mean something there.
std::string native_path_text(std::string_view path, PathStyle style);

// The same for the platform the program runs on.
std::string native_path_text(std::string_view path);
std::string native_path_text(const std::filesystem::path& path);
inline std::string native_path_text(const std::string& path) {
  return native_path_text(std::string_view(path));
}
inline std::string native_path_text(const char* path) {
  return native_path_text(std::string_view(path));
}

// The text by which two spellings of one path compare equal, as written:
// its native text, folded to lower case on Windows, whose file names ignore
// letter case, and kept as it is elsewhere, where "FFmpeg" and "ffmpeg" are
// two folders.
std::string path_identity_text(const std::filesystem::path& path);

}  // namespace quillmere::tools
