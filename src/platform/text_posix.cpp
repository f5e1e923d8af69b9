// Text from child processes on POSIX systems, where programs write UTF-8.
#include "platform/text.h"

namespace quillmere::platform {

namespace detail {
// Defined in text_common.cpp.
std::size_t utf8_sequence(std::string_view bytes, std::size_t pos, std::size_t* bad_length);
std::string normalize_line_endings(std::string_view text);
}  // namespace detail

std::string decode_process_output(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return detail::normalize_line_endings(bytes);

  // There is no other encoding to guess from here: each malformed piece
  // becomes one replacement character, so the rest of the text stays legible.
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size() + 16);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t n = detail::utf8_sequence(bytes, pos, &bad);
    if (n > 0) {
      text.append(bytes.substr(pos, n));
      pos += n;
    } else {
      text.append(kReplacement);
      pos += bad;
    }
  }
  return detail::normalize_line_endings(text);
}

}  // namespace quillmere::platform
