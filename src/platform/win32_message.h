// The system's text for a Win32 error code, in the user's language, as UTF-8.
#pragma once

#ifdef _WIN32
#include <string>

namespace quillmere::platform {

// `module` names a DLL whose message table holds the code (WinHTTP keeps its
// own), or is null for the system's table.
std::string win32_message(unsigned long code, const wchar_t* module = nullptr);

}  // namespace quillmere::platform
#endif
