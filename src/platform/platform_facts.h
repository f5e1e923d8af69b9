// Facts about the operating system the program was built for, for the
// layers above platform/ that must follow its rules without including it or
// asking which system they run on.
#pragma once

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

}  // namespace quillmere::platform
