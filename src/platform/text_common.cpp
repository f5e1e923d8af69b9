// UTF-8 checks and the line-ending rule shared by every platform's decoder.
#include "platform/text.h"

#include <cstdint>

namespace quillmere::platform {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

namespace detail {

// Length of the UTF-8 sequence at bytes[pos] when it is well formed (1 to 4),
// or 0 when it is not. For a malformed sequence, *bad_length receives the
// length of its longest valid-looking prefix (at least 1), which a decoder
// replaces with one U+FFFD as Unicode recommends ("maximal subpart").
std::size_t utf8_sequence(std::string_view bytes, std::size_t pos, std::size_t* bad_length);

// CR LF and a lone CR become LF.
std::string normalize_line_endings(std::string_view text);

std::size_t utf8_sequence(std::string_view bytes, std::size_t pos, std::size_t* bad_length) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = at(pos);
  if (lead < 0x80) return 1;

  std::size_t need = 0;
  // The second byte's range is narrower than 80..BF for some leads: that is
  // what rules out overlong forms, UTF-16 surrogates and code points past
  // U+10FFFF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    if (bad_length) *bad_length = 1;
    return 0;
  }

  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (pos + i >= bytes.size()) break;
    const std::uint8_t b = at(pos + i);
    const bool ok = (i == 1) ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!ok) break;
  }
  if (i > need) return need + 1;
  if (bad_length) *bad_length = i;
  return 0;
}

std::string normalize_line_endings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace detail

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t n = detail::utf8_sequence(bytes, pos, nullptr);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

}  // namespace quillmere::platform
