/*
 * Drives another process's windows as a user would, through Win32 calls and messages. Finders look
 * for a visible top-level window by class and title, either across the desktop or within one
 * process, and the wait variants retry every 50 ms. Readers send their messages with a ten-second
 * limit, so a hung program cannot hang the test. Actions set a control's state and then send its
 * parent the notifications a user's input would produce. Clicks and dialog answers are posted
 * instead, so a modal loop they open does not hold the caller.
 */
#ifdef _WIN32
#include "win_driver.h"

#include <commctrl.h>

#include <algorithm>
#include <thread>

#include "platform/text.h"

namespace quillmere::test {

namespace {

// A busy program may take a while to answer; a hung one must not hang us.
constexpr UINT kAnswerMs = 10000;

LRESULT send(HWND hwnd, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  DWORD_PTR result = 0;
  // Only the reply is returned. Whether the call timed out is not reported, and result starts at
  // 0.
  SendMessageTimeoutW(hwnd, message, wparam, lparam, SMTO_NORMAL, kAnswerMs, &result);
  return static_cast<LRESULT>(result);
}

struct WindowQuery {
  DWORD process_id;
  std::wstring window_class;
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK match_window(HWND hwnd, LPARAM data) {
  auto* query = reinterpret_cast<WindowQuery*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  // Returning TRUE moves on to the next window; the FALSE below stops the enumeration at the first
  // match.
  if (owner != query->process_id || !IsWindowVisible(hwnd)) return TRUE;
  wchar_t cls[256] = L"";
  GetClassNameW(hwnd, cls, 256);
  if (query->window_class != cls) return TRUE;
  // A top-level window's title is kept by the system: no message needed.
  wchar_t title[512] = L"";
  GetWindowTextW(hwnd, title, 512);
  if (query->title != title) return TRUE;
  query->found = hwnd;
  return FALSE;
}

BOOL CALLBACK collect_child(HWND hwnd, LPARAM data) {
  auto* query = reinterpret_cast<std::pair<HWND, std::vector<HWND>*>*>(data);
  // EnumChildWindows visits every descendant, so only windows whose parent is the given one are
  // kept.
  if (GetParent(hwnd) == query->first) query->second->push_back(hwnd);
  return TRUE;
}

}  // namespace

HWND wait_for_window(const wchar_t* window_class, const std::string& title, int timeout_ms) {
  const std::wstring wide_title = platform::to_wide(title);
  // Makes timeout_ms / 50 + 1 tries, for example 21 for 1000 ms. Time spent searching is not
  // counted, so the real wait can run longer.
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    // A dialog is found as soon as it exists; it is ready for a person
    // only once it shows.
    HWND hwnd = FindWindowW(window_class, wide_title.c_str());
    if (hwnd != nullptr && IsWindowVisible(hwnd)) return hwnd;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

HWND find_process_window(DWORD process_id, const wchar_t* window_class, const std::string& title) {
  WindowQuery query{process_id, window_class, platform::to_wide(title)};
  EnumWindows(match_window, reinterpret_cast<LPARAM>(&query));
  return query.found;
}

HWND wait_for_process_window(DWORD process_id, const wchar_t* window_class,
                             const std::string& title, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    if (HWND hwnd = find_process_window(process_id, window_class, title)) return hwnd;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

std::string message_box_text(HWND box) {
  // A message box keeps its text in a static control with the id 0xFFFF.
  wchar_t text[4096] = L"";
  // Up to 100 tries 50 ms apart (5 s) for the text to appear; the result is an empty string if it
  // never does.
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
  // Waits at most 200 × 50 ms = 10 s for the box to be destroyed, and returns either way.
  for (int i = 0; i < 200 && IsWindow(box); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string window_text(HWND hwnd) {
  const auto length = static_cast<std::size_t>(send(hwnd, WM_GETTEXTLENGTH));
  // One extra character holds the terminating null that WM_GETTEXT writes; copied does not count
  // it.
  std::wstring text(length + 1, L'\0');
  const auto copied = static_cast<std::size_t>(
      send(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
  // Taking the smaller count drops the null, and the unused space if the text shrank between the
  // two messages. A length of 0 gives an empty string.
  text.resize(std::min(copied, length));
  return platform::from_wide(text);
}

std::string class_name(HWND hwnd) {
  wchar_t cls[256] = L"";
  GetClassNameW(hwnd, cls, 256);
  return platform::from_wide(cls);
}

std::vector<HWND> child_windows(HWND parent) {
  std::vector<HWND> children;
  // The parent and the output vector both travel through the single LPARAM.
  std::pair<HWND, std::vector<HWND>*> query{parent, &children};
  EnumChildWindows(parent, collect_child, reinterpret_cast<LPARAM>(&query));
  return children;
}

void click(HWND button) {
  PostMessageW(button, BM_CLICK, 0, 0);
}

void set_text(HWND edit, const std::string& text) {
  const std::wstring wide = platform::to_wide(text);
  send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void drag_slider(HWND trackbar, int position) {
  HWND parent = GetParent(trackbar);
  // The position goes to the parent in the high word of WPARAM as a WORD, so only its low 16 bits
  // arrive.
  send(trackbar, TBM_SETPOS, TRUE, position);
  const auto notify = [&](WORD code) {
    send(parent, WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)),
         reinterpret_cast<LPARAM>(trackbar));
  };
  notify(TB_THUMBTRACK);
  notify(TB_THUMBPOSITION);
  notify(TB_ENDTRACK);
}

void pick_combo_entry(HWND combo, int index) {
  HWND parent = GetParent(combo);
  const auto id = static_cast<WORD>(GetDlgCtrlID(combo));
  // Setting the selection this way does not notify the parent, so the two notifications a user's
  // pick sends are sent by hand, with the control id in the low word.
  send(combo, CB_SETCURSEL, static_cast<WPARAM>(index));
  send(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  send(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
}

namespace {

// The file name field: an edit control of the dialog itself, or the edit
// inside its file name combo box. The shell's dialogs keep it under the id
// 1148 (cmb13) or 1152 (edt1); any other visible edit will do after that.
HWND file_name_field(HWND dialog) {
  for (int id : {1148, 1152}) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) continue;
    if (class_name(item) == "Edit") return item;
    // A combo box holds its edit as a child window.
    if (HWND inner = FindWindowExW(item, nullptr, L"Edit", nullptr)) return inner;
  }
  HWND found = nullptr;
  // Falls back to the first visible Edit among all descendants, in enumeration order.
  EnumChildWindows(
      dialog,
      [](HWND hwnd, LPARAM data) -> BOOL {
        if (class_name(hwnd) != "Edit" || !IsWindowVisible(hwnd)) return TRUE;
        *reinterpret_cast<HWND*>(data) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

bool answer_file_dialog(HWND dialog, const std::string& full_path) {
  HWND field = file_name_field(dialog);
  if (field == nullptr) return false;
  set_text(field, full_path);
  if (HWND ok = GetDlgItem(dialog, IDOK)) {
    PostMessageW(ok, BM_CLICK, 0, 0);
  } else {
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  }
  // The press is posted, so true means the path was typed, not that the dialog accepted it.
  return true;
}

}  // namespace quillmere::test
#endif
