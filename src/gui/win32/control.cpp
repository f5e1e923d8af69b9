// What every control shares: its child window, its place in the grid, and
// being enabled or disabled.
#include <string>

#include "gui/win32/kit.h"
#include "platform/error.h"

namespace quillmere::gui {

Control::Native::Native(Window::Native& owner_window) : window(owner_window) {}

Control::Native::~Native() {
  if (hwnd == nullptr) return;
  window.children.erase(hwnd);
  DestroyWindow(hwnd);
}

void Control::Native::create(const wchar_t* window_class, const std::wstring& text, DWORD style,
                             DWORD ex_style) {
  id = window.next_control_id++;
  // Every child is created at the bottom of the Z order, which is the order
  // Tab follows; the layout moves them with SWP_NOZORDER.
  hwnd = CreateWindowExW(ex_style, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0,
                         0, 0, window.hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) {
    throw Error("Não foi possível criar um controle da janela (código " +
                std::to_string(GetLastError()) + ").");
  }
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(window.font), FALSE);
  window.children[hwnd] = this;
}

LRESULT Control::Native::send(UINT message, WPARAM wparam, LPARAM lparam) const {
  return hwnd != nullptr ? SendMessageW(hwnd, message, wparam, lparam) : 0;
}

void Control::Native::notify_parent(UINT message, WORD code, WORD position) const {
  if (hwnd == nullptr) return;
  const WPARAM wparam = message == WM_COMMAND ? MAKEWPARAM(id, code) : MAKEWPARAM(code, position);
  SendMessageW(GetParent(hwnd), message, wparam, reinterpret_cast<LPARAM>(hwnd));
}

bool Control::Native::is_enabled() const {
  return hwnd != nullptr ? IsWindowEnabled(hwnd) != FALSE : enabled_state;
}

void Control::Native::move_to(const Rect& rect, std::vector<win32::Move>& moves) {
  if (hwnd == nullptr || rect == placed) return;
  placed = rect;
  moves.push_back({hwnd, window_rect(rect)});
}

Control::Control(std::unique_ptr<Native> native) : native_(std::move(native)) {}

Control::~Control() = default;

namespace {

// The control that had the keyboard when it was disabled, and the window the
// keyboard moved on to. The program has one window.
struct FocusToReturn {
  HWND left = nullptr;
  HWND landed = nullptr;
};

FocusToReturn& focus_to_return() {
  static FocusToReturn kept;
  return kept;
}

}  // namespace

// When the control comes back and the user has not moved the keyboard
// meanwhile, the focus returns to it: a button disabled for the job it
// starts keeps the keyboard where the work is.
void Control::set_enabled(bool enabled) {
  Native& n = *native_;
  n.enabled_state = enabled;
  if (n.hwnd == nullptr) return;
  FocusToReturn& kept = focus_to_return();
  // Focus left on a disabled control would take the keyboard with it: it
  // moves on to the next control, as a dialog box does.
  if (!enabled && GetFocus() == n.hwnd && n.window.hwnd != nullptr) {
    HWND next = GetNextDlgTabItem(n.window.hwnd, n.hwnd, FALSE);
    SetFocus(next != nullptr && next != n.hwnd ? next : n.window.hwnd);
    // Passed on again (the window going busy after the button's own
    // refresh): the first control is still the one to return to.
    if (kept.left != nullptr && kept.landed == n.hwnd) {
      kept.landed = GetFocus();
    } else {
      kept = {n.hwnd, GetFocus()};
    }
  }
  EnableWindow(n.hwnd, enabled ? TRUE : FALSE);
  if (enabled && kept.left == n.hwnd) {
    const HWND now = GetFocus();
    if (now == nullptr || now == kept.landed || now == n.hwnd) SetFocus(n.hwnd);
    kept = {};
  }
}

void Control::set_visible(bool visible) {
  Native& n = *native_;
  if (n.hwnd != nullptr) ShowWindow(n.hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

bool Control::enabled() const {
  return native_->is_enabled();
}

}  // namespace quillmere::gui
