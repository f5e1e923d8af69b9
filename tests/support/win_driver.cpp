#ifdef _WIN32
#include "win_driver.h"

#include <thread>

#include "platform/text.h"

namespace quillmere::test {

HWND wait_for_window(const wchar_t* window_class, const std::string& title, int timeout_ms) {
  const std::wstring wide_title = platform::to_wide(title);
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    // A dialog is found as soon as it exists; it is ready for a person
    // only once it shows.
    HWND hwnd = FindWindowW(window_class, wide_title.c_str());
    if (hwnd != nullptr && IsWindowVisible(hwnd)) return hwnd;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

std::string message_box_text(HWND box) {
  // A message box keeps its text in a static control with the id 0xFFFF.
  wchar_t text[4096] = L"";
  for (int i = 0; i < 100; ++i) {
    if (GetDlgItemTextW(box, 0xFFFF, text, 4096) > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return platform::from_wide(text);
}

void press_ok(HWND box) {
  if (HWND ok = GetDlgItem(box, IDOK)) {
    PostMessageW(ok, BM_CLICK, 0, 0);
  } else {
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  for (int i = 0; i < 200 && IsWindow(box); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace quillmere::test
#endif
