#include <windows.h>

#include <cstdio>

#include "platform/stack_trace.h"
#include "platform/text.h"

namespace quillmere::platform {

// MinGW builds carry no PDB, so each frame is written as module + offset,
// which addr2line turns into a source line with the build's symbols.
std::string capture_stack_trace() noexcept {
  try {
    void* frames[62];
    const USHORT count = CaptureStackBackTrace(1, 62, frames, nullptr);
    std::string text;
    for (USHORT i = 0; i < count; ++i) {
      HMODULE module = nullptr;
      wchar_t name[MAX_PATH] = L"?";
      if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                 GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             static_cast<LPCWSTR>(frames[i]), &module)) {
        GetModuleFileNameW(module, name, MAX_PATH);
      }
      const auto offset = reinterpret_cast<uintptr_t>(frames[i]) - reinterpret_cast<uintptr_t>(module);
      char line[64];
      std::snprintf(line, sizeof line, "+0x%llx\n", static_cast<unsigned long long>(offset));
      std::wstring_view path(name);
      const size_t slash = path.find_last_of(L"\\/");
      text += "  " + from_wide(slash == std::wstring_view::npos ? path : path.substr(slash + 1)) + line;
    }
    return text;
  } catch (...) {
    return {};
  }
}

}  // namespace quillmere::platform
