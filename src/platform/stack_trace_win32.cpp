#include <windows.h>
// psapi.h needs the types of windows.h first.
#include <psapi.h>

#include <cstdio>

#include "platform/stack_trace.h"
#include "platform/text.h"

namespace quillmere::platform {

namespace {

// The loaded module whose image holds `address`, or null. The image is
// checked too: asked about the null address, the system answers with the
// program's own module.
HMODULE module_holding(void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module)) {
    return nullptr;
  }
  MODULEINFO image{};
  if (!K32GetModuleInformation(GetCurrentProcess(), module, &image, sizeof image)) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(address);
  const auto base = reinterpret_cast<uintptr_t>(image.lpBaseOfDll);
  return at >= base && at - base < image.SizeOfImage ? module : nullptr;
}

}  // namespace

// MinGW builds carry no PDB, so each frame is written as module + offset,
// which addr2line turns into a source line with the build's symbols.
std::string capture_stack_trace() noexcept {
  try {
    void* frames[62];
    const USHORT count = CaptureStackBackTrace(1, 62, frames, nullptr);
    std::string text;
    for (USHORT i = 0; i < count; ++i) {
      // Every real return address lies in a loaded module. The walk can go
      // on past the thread's first frame, and what it finds there are words
      // that only look like return addresses: the trace ends before them.
      const HMODULE module = module_holding(frames[i]);
      if (!module) break;
      wchar_t name[MAX_PATH] = L"?";
      GetModuleFileNameW(module, name, MAX_PATH);
      const auto offset =
          reinterpret_cast<uintptr_t>(frames[i]) - reinterpret_cast<uintptr_t>(module);
      char line[64];
      std::snprintf(line, sizeof line, "+0x%llx\n", static_cast<unsigned long long>(offset));
      std::wstring_view path(name);
      const size_t slash = path.find_last_of(L"\\/");
      text +=
          "  " + from_wide(slash == std::wstring_view::npos ? path : path.substr(slash + 1)) + line;
    }
    return text;
  } catch (...) {
    return {};
  }
}

}  // namespace quillmere::platform
