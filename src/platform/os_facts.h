// Facts about the operating system the program was built for, for the
// layers above platform/ that must follow its rules without including it.
#pragma once

namespace quillmere::platform {

#ifdef _WIN32
// File names such as "CON" or "nul.wav" name devices, not files.
inline constexpr bool kReservedDeviceNames = true;
#else
inline constexpr bool kReservedDeviceNames = false;
#endif

}  // namespace quillmere::platform
