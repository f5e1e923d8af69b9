/*
 * Turns a Win32 error code into UTF-8 text for the user. win32_message_text asks FormatMessageW
 * for the wording, searching the named module's table before the system's, and strips trailing
 * white space. win32_message also drops a closing full stop and appends the code. win32_error_text
 * prefers the program's own text from the shared cause table.
 */
#include "platform/win32_message.h"

#include <windows.h>

#include "platform/system_error.h"
#include "platform/text.h"

namespace quillmere::platform {

std::string win32_message_text(unsigned long code, const wchar_t* module) {
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
  HMODULE source = nullptr;
  if (module) {
    source = GetModuleHandleW(module);
    flags |= FORMAT_MESSAGE_FROM_HMODULE;
  }
  flags |= FORMAT_MESSAGE_FROM_SYSTEM;
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(flags, source, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer) text = from_wide(std::wstring_view(buffer, length));
  if (buffer) LocalFree(buffer);
  // The system's messages usually end in CR LF, which would otherwise sit inside the text shown to
  // the user.
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  return text;
}

std::string win32_message(unsigned long code, const wchar_t* module) {
  std::string text = win32_message_text(code, module);
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  // With no text at all, code 1234 gives "erro 1234".
  if (text.empty()) return "erro " + std::to_string(code);
  return text + " (" + std::to_string(code) + ")";
}

std::string win32_error_text(unsigned long code) {
  // Code 5 matches the no_permission row and gives "permissão negada" without asking the system; a
  // code in no row falls through to win32_message.
  const std::string_view text = failure_cause_text(cause_of_win32_error(code));
  if (!text.empty()) return std::string(text);
  return win32_message(code);
}

}  // namespace quillmere::platform
