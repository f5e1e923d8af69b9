// Facts about the operating system the program was built for, for the
// layers above platform/ that must follow its rules without including it or
// asking which system they run on.
#pragma once

#include <optional>
#include <string_view>

namespace quillmere::platform {

#ifdef _WIN32
inline constexpr bool kWindows = true;
inline constexpr const char* kExecutableSuffix = ".exe";
inline constexpr const char* kLineEnd = "\r\n";
#else
inline constexpr bool kWindows = false;
inline constexpr const char* kExecutableSuffix = "";
inline constexpr const char* kLineEnd = "\n";
#endif

// File names such as "CON" or "nul.wav" name devices, not files.
inline constexpr bool kReservedDeviceNames = kWindows;

// True for a file name that Windows takes as a device whatever its
// extension or letter case: CON, PRN, AUX, NUL, COM0-9, LPT0-9 (with the
// superscript digits 1-3 too), CONIN$ and CONOUT$, before the first dot,
// trailing spaces and dots ignored ("nul.wav", "Com1 .txt"). The rule is
// Windows's on every build: an archive made for Windows is judged by it
// wherever it is read.
bool is_reserved_device_name(std::string_view file_name);

// The first character of a file or folder name that Windows refuses in
// names: < > : " / \ | ? * and the control characters 1 to 31 (and NUL).
// None for a name it takes. ':' would name a stream of a file, not a file.
std::optional<char> forbidden_name_character(std::string_view name);

// True for a name that ends in a dot or a space: Windows drops those when it
// makes the file, so "clipe.wav." is made as "clipe.wav", and opening either
// spelling opens the same file. "." and ".." are steps of a path, not names.
bool ends_in_dot_or_space(std::string_view name);

// The name as Windows makes it: without its trailing dots and spaces.
std::string_view name_as_made(std::string_view name);

}  // namespace quillmere::platform
