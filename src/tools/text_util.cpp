/*
 * Text helpers: trimming white space, folding ASCII and two-byte Latin letters to lower case, and
 * writing a length as minutes or hours. clock_text builds on minutes_text.
 */
#include "tools/text_util.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/text.h"

namespace quillmere::tools {

std::string_view trim_white_space(std::string_view text) {
  constexpr std::string_view kWhite = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kWhite);
  // Empty input, or input that is all white space, gives an empty view.
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kWhite);
  return text.substr(first, last - first + 1);
}

namespace {

uint32_t lower_code_point(uint32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(platform::ascii_lower(static_cast<char>(c)));
  // Latin-1 capitals sit 32 below their small letters, e.g. U+00C9 becomes U+00E9.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;  // À..Þ except ×
  // In this Latin Extended-A range each capital is even and its small letter the next code point,
  // e.g. U+0100 becomes U+0101; in 0x139..0x148 the capitals are odd instead.
  if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return c + 1;
  if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return c + 1;
  if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return c + 1;
  // The small letter of U+0178 lies in Latin-1, at U+00FF.
  if (c == 0x178) return 0xFF;
  if ((c == 0x179 || c == 0x17B || c == 0x17D)) return c + 1;
  return c;
}

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else {  // the letters folded here all lie below U+0800
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string fold_case(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    if (b0 < 0x80) {
      out += static_cast<char>(lower_code_point(b0));
      ++i;
      continue;
    }
    // A lead byte 110xxxxx with a 10xxxxxx continuation byte is decoded to its code point and
    // folded.
    if ((b0 & 0xE0) == 0xC0 && i + 1 < utf8.size() &&
        (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      const uint32_t c = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      append_utf8(out, lower_code_point(c));
      i += 2;
      continue;
    }
    out += utf8[i++];  // longer sequences and stray bytes pass unchanged
  }
  return out;
}

std::string minutes_text(double seconds) {
  // NaN fails seconds > 0, so it also becomes 0.
  if (!(seconds > 0) || !std::isfinite(seconds)) seconds = 0;
  const double minutes = std::floor(seconds / 60);
  double rest = std::floor(seconds - minutes * 60);
  if (rest > 59) rest = 59;  // a rounding step must not show 60 seconds
  char text[64];
  // For 125.7 s: minutes is 2 and rest is floor(5.7) = 5, which gives "02:05".
  std::snprintf(text, sizeof text, "%02.0f:%02.0f", minutes, rest);
  return text;
}

std::string clock_text(double seconds) {
  if (!(seconds >= 3600) || !std::isfinite(seconds)) return minutes_text(seconds);
  const double hours = std::floor(seconds / 3600);
  char text[32];
  std::snprintf(text, sizeof text, "%.0f:", hours);
  // For 3725 s: hours is 1 and the remaining 125 s give "1:02:05". The cap at 3599 keeps the
  // minutes below 60.
  return text + minutes_text(std::min(seconds - hours * 3600, 3599.0));
}

}  // namespace quillmere::tools
