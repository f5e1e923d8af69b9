// std::filesystem::path from and to UTF-8 text. A path is never built from a
// narrow string directly: on Windows that would read it in the ANSI code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillmere::platform {

std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace quillmere::platform
