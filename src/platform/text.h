// Text at the boundary with the operating system. The program keeps all text
// as UTF-8; conversions to UTF-16 happen only here.
#pragma once

#include <string>
#include <string_view>

namespace quillmere::platform {

bool is_valid_utf8(std::string_view bytes);

// ASCII letters in lower case, every other byte as it is: for names the
// system or a file format compares without regard to case ("COM1",
// ".BAT", a hexadecimal digest). Accented letters stay as they are.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string ascii_lower(std::string_view text);

// A child's output as UTF-8 text with line feeds. Valid UTF-8 is kept as it
// is (ffmpeg writes file names in UTF-8); on Windows anything else is read in
// the ANSI code page, elsewhere invalid bytes become U+FFFD. CR LF and a lone
// CR become a line feed.
std::string decode_process_output(std::string_view bytes);

#ifdef _WIN32
std::wstring to_wide(std::string_view utf8);
std::string from_wide(std::wstring_view wide);
#endif

}  // namespace quillmere::platform
