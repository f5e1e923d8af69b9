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

// Focus left on a disabled control would take the keyboard with it: it
// steps back to the control before it, the one a person came from (after
// "Parar", "Play"). The control is remembered, so that it takes the focus
// back when enabled again: a button disabled while the work it started runs
// ("Converter", "Play") has the focus again when the work is done. Of a
// chain of such steps the first control is the one remembered.
void leave(Window::Native& window, HWND disabled) {
  HWND before = GetNextDlgTabItem(window.hwnd, disabled, TRUE);
  if (before == nullptr || before == disabled) before = window.hwnd;
  const bool still_away = window.focus_to_return != nullptr && disabled == window.focus_given_to &&
                          IsWindow(window.focus_to_return) != FALSE &&
                          IsWindowEnabled(window.focus_to_return) == FALSE;
  if (!still_away) window.focus_to_return = disabled;
  window.focus_given_to = before;
  SetFocus(before);
}

// The control enabled again takes back the focus it lost, unless the person
// has moved it on since. While a box is open over the window, it is the
// focus the window gets back when the box closes.
void come_back(Window::Native& window, HWND enabled) {
  if (window.focus_to_return != enabled) return;
  window.focus_to_return = nullptr;
  const HWND focus = GetFocus();
  const bool active = focus != nullptr && (focus == window.hwnd || IsChild(window.hwnd, focus));
  if (active) {
    if (focus == window.focus_given_to || focus == window.hwnd) SetFocus(enabled);
  } else if (window.saved_focus == nullptr || window.saved_focus == window.focus_given_to) {
    window.saved_focus = enabled;
  }
  window.focus_given_to = nullptr;
}

}  // namespace

void Control::set_enabled(bool enabled) {
  Native& n = *native_;
  n.enabled_state = enabled;
  if (n.hwnd == nullptr) return;
  if (!enabled && GetFocus() == n.hwnd && n.window.hwnd != nullptr) leave(n.window, n.hwnd);
  EnableWindow(n.hwnd, enabled ? TRUE : FALSE);
  if (enabled && n.window.hwnd != nullptr) come_back(n.window, n.hwnd);
}

void Control::set_visible(bool visible) {
  Native& n = *native_;
  if (n.hwnd != nullptr) ShowWindow(n.hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

bool Control::enabled() const {
  return native_->is_enabled();
}

}  // namespace quillmere::gui
