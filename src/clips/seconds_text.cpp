#include "clips/seconds_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quillmere::clips {

namespace {

std::string fixed_three_decimals(double value) {
  // The widest text is the largest double: 309 digits, the point and three.
  char buffer[320];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  if (error != std::errc{}) return "nan";  // cannot happen with this buffer
  std::string text(buffer, end);
  // Callers only write positive values; a negative one keeps its sign rather
  // than turning into a different number, but a value that rounds to zero
  // is written as plain zero.
  if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

}  // namespace

std::string format_seconds(double seconds) {
  return fixed_three_decimals(seconds);
}

std::string format_decibels(double decibels) {
  return fixed_three_decimals(decibels);
}

}  // namespace quillmere::clips
