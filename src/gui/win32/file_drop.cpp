// Files dropped on the window from the file manager. The window takes drops
// while it has a command; the file manager then hands
// it WM_DROPFILES with a drop handle (HDROP) holding the paths, which the
// window reads and frees. A drop on a control lands on the window, as the
// controls take no drops of their own.
// https://learn.microsoft.com/windows/win32/shell/wm-dropfiles
// https://learn.microsoft.com/windows/win32/api/shellapi/nf-shellapi-dragqueryfilew
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/testing/driving.h"
#include "gui/win32/kit.h"

namespace quillmere::gui {

void Window::Native::take_drop(WPARAM wparam) {
  auto* drop = reinterpret_cast<HDROP>(wparam);
  if (drop == nullptr) return;
  std::vector<std::string> paths;
  if (on_drop) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      const UINT length = DragQueryFileW(drop, i, nullptr, 0);
      if (length == 0) continue;
      std::wstring path(static_cast<std::size_t>(length) + 1, L'\0');
      const UINT copied = DragQueryFileW(drop, i, path.data(), length + 1);
      path.resize(copied);
      paths.push_back(win32::narrow(path));
    }
  }
  // The handle is ours to free, whether or not anything is done with it.
  DragFinish(drop);
  if (paths.empty() || !on_drop) return;
  // A copy: the command may set another one.
  const auto command = on_drop;
  run_guarded([&] { command(paths); });
}

// A window takes drops by the WS_EX_ACCEPTFILES style, which the file
// manager looks for (DragAcceptFiles sets the same style). Set here
// directly, shell32 and its libraries, some milliseconds and more than a
// megabyte, stay unloaded until a drop comes.
// https://learn.microsoft.com/windows/win32/winmsg/extended-window-styles
void Window::on_files_dropped(std::function<void(const std::vector<std::string>&)> command) {
  Native& n = *native_;
  n.on_drop = std::move(command);
  if (n.hwnd == nullptr) return;
  const LONG_PTR style = GetWindowLongPtrW(n.hwnd, GWL_EXSTYLE);
  const LONG_PTR wanted = n.on_drop ? (style | WS_EX_ACCEPTFILES) : (style & ~WS_EX_ACCEPTFILES);
  if (wanted != style) SetWindowLongPtrW(n.hwnd, GWL_EXSTYLE, wanted);
}

// The handle exactly as the file manager makes it: a DROPFILES header
// followed by the paths as wide strings, each ended by a NUL, the list by
// one more, in movable global memory that the receiver frees.
// https://learn.microsoft.com/windows/win32/api/shlobj_core/ns-shlobj_core-dropfiles
void testing::drop(Window& window, const std::vector<std::string>& paths) {
  Window::Native& n = window.native();
  if (n.hwnd == nullptr) return;
  std::wstring list;
  for (const std::string& path : paths) {
    list += win32::wide(path);
    list += L'\0';
  }
  list += L'\0';
  const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (memory == nullptr) return;
  auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
  if (header == nullptr) {
    GlobalFree(memory);
    return;
  }
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(),
              list.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  SendMessageW(n.hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

}  // namespace quillmere::gui
