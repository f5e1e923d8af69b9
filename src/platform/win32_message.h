// The system's text for a Win32 error code, in the user's language, as UTF-8.
#pragma once

#ifdef _WIN32
#include <string>

namespace quillmere::platform {

// `module` names a DLL whose message table holds the code (WinHTTP keeps its
// own), or is null for the system's table.

// The text as the system words it, without the line break at its end; empty
// when the system has none. Inserts such as "%1" are left in the text.
std::string win32_message_text(unsigned long code, const wchar_t* module = nullptr);

// The text without its closing full stop, followed by the code: "Acesso
// negado (5)"; "erro 5" when the system has no text.
std::string win32_message(unsigned long code, const wchar_t* module = nullptr);

// The text for a failed file operation's code: the program's own for a
// common cause (system_error.h), otherwise win32_message's.
std::string win32_error_text(unsigned long code);

}  // namespace quillmere::platform
#endif
