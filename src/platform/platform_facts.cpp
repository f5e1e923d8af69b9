/*
 * Applies Windows's naming rules to plain UTF-8 text, on every build, so that names can be checked
 * wherever they are read.
 */
#include "platform/platform_facts.h"

#include <array>
#include <string>

#include "platform/text.h"

namespace quillmere::platform {

bool is_reserved_device_name(std::string_view file_name) {
  // Only the part before the first dot counts, trimmed of trailing spaces and dots: "Com1 .txt"
  // gives "Com1 ", then "com1", a device.
  std::string_view stem = file_name.substr(0, file_name.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
  const std::string name = ascii_lower(stem);
  static constexpr std::array<std::string_view, 6> kPlain = {"con", "prn",    "aux",
                                                             "nul", "conin$", "conout$"};
  for (std::string_view device : kPlain) {
    if (name == device) return true;
  }
  // COM and LPT names need a suffix of exactly one ASCII digit or one two-byte superscript, so
  // "com" and "com10" are not devices.
  if (name.size() < 4) return false;
  const std::string_view prefix = std::string_view(name).substr(0, 3);
  if (prefix != "com" && prefix != "lpt") return false;
  const std::string_view digit = std::string_view(name).substr(3);
  if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
  // Superscript one, two and three in UTF-8.
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

std::optional<char> forbidden_name_character(std::string_view name) {
  for (const char c : name) {
    const auto code = static_cast<unsigned char>(c);
    // Byte 0 is caught here too, along with the other control characters.
    if (code < 32) return c;
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) return c;
  }
  return std::nullopt;
}

bool ends_in_dot_or_space(std::string_view name) {
  if (name == "." || name == "..") return false;
  return !name.empty() && (name.back() == '.' || name.back() == ' ');
}

// The result is a view into `name`, so the caller's text must outlive it; "a. ." becomes "a",
// while "." and ".." come back unchanged.
std::string_view name_as_made(std::string_view name) {
  if (!ends_in_dot_or_space(name)) return name;
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  return name;
}

}  // namespace quillmere::platform
