// Facts about the operating system the program was built for, for the
// layers above platform/ that must follow its rules without including it or
// asking which system they run on.
#pragma once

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

}  // namespace quillmere::platform
