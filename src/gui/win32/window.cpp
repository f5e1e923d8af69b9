// The top-level window: its sizes (outer sizes, the frame included, in
// device pixels), the minimum size, DPI changes, focus, and the
// forwarding of the controls' notifications to their own objects.
#include <algorithm>
#include <string>
#include <vector>

#include "gui/testing/driving.h"
#include "gui/win32/kit.h"
#include "platform/error.h"

namespace quillmere::gui {

namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// Lets IsDialogMessageW and GetNextDlgTabItem walk the controls.
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;

std::string failure(DWORD code) {
  return "Não foi possível abrir a janela: a interface gráfica não está disponível (código " +
         std::to_string(code) + ").";
}

// The controls of one layout move in one step, and each is repainted where
// it went and where it left. Moved one by one, each control kept the
// picture copied from its old place, taken while its neighbours were still
// on the move, and nothing asked for a repaint: after a large resize
// (maximising, a snap) some buttons stayed blank or overlapped until
// something else repainted them.
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-deferwindowpos
void move_together(HWND parent, const std::vector<win32::Move>& moves) {
  constexpr UINT kFlags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS;
  HRGN dirty = CreateRectRgn(0, 0, 0, 0);
  const auto add = [dirty](const RECT& rect) {
    HRGN part = CreateRectRgnIndirect(&rect);
    CombineRgn(dirty, dirty, part, RGN_OR);
    DeleteObject(part);
  };
  for (const win32::Move& move : moves) {
    RECT old{};
    GetWindowRect(move.hwnd, &old);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&old), 2);
    add(old);
    add({move.rect.x, move.rect.y, move.rect.x + move.rect.width, move.rect.y + move.rect.height});
  }
  HDWP batch = BeginDeferWindowPos(static_cast<int>(moves.size()));
  for (const win32::Move& move : moves) {
    if (batch == nullptr) break;
    batch = DeferWindowPos(batch, move.hwnd, nullptr, move.rect.x, move.rect.y, move.rect.width,
                           move.rect.height, kFlags);
  }
  // A batch the system could not hold is dropped whole; one by one, the
  // controls still reach their places, and the repaint below still follows.
  if (batch == nullptr || EndDeferWindowPos(batch) == FALSE) {
    for (const win32::Move& move : moves) {
      SetWindowPos(move.hwnd, nullptr, move.rect.x, move.rect.y, move.rect.width, move.rect.height,
                   kFlags);
    }
  }
  RedrawWindow(parent, nullptr, dirty, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  DeleteObject(dirty);
}

// A box or dialog the window owns ends with it: left open, it would stay on
// screen with no window behind it and keep the program alive, unseen behind
// other windows, until somebody answered it. Both are dialogs of the
// system's dialog class, top-level windows of this thread.
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-enddialog
void end_owned_dialogs(HWND owner) {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM owner_param) -> BOOL {
        wchar_t name[8] = {};
        if (GetWindow(window, GW_OWNER) == reinterpret_cast<HWND>(owner_param) &&
            GetClassNameW(window, name, 8) > 0 && std::wstring(name) == L"#32770") {
          EndDialog(window, IDCANCEL);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(owner));
}

bool takes_focus(HWND child) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
  return (style & (WS_TABSTOP | WS_VISIBLE | WS_DISABLED)) == (WS_TABSTOP | WS_VISIBLE);
}

}  // namespace

Window::Native::Native(const std::string& title) {
  win32::start_toolkit();
  queue = std::make_shared<PostQueue>([w = waker] {
    // One wake-up message in flight is enough: the handler clears the flag
    // before it runs the queue, so nothing posted after that is missed.
    std::lock_guard lock(w->mutex);
    if (w->pending || w->target == nullptr) return;
    if (PostMessageW(w->target, win32::kWakeMessage, 0, 0) != FALSE) w->pending = true;
  });

  HINSTANCE instance = GetModuleHandleW(nullptr);
  const std::wstring wide_title = win32::wide(title);
  // Without a display (wine with no X server) there is no window to make.
  hwnd = CreateWindowExW(kWindowExStyle, win32::kWindowClass, wide_title.c_str(), kWindowStyle,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                         nullptr, instance, this);
  if (hwnd == nullptr) throw Error(failure(GetLastError()));
  messages = CreateWindowExW(0, win32::kMessagesClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             instance, this);
  if (messages == nullptr) {
    const DWORD code = GetLastError();
    DestroyWindow(hwnd);
    throw Error(failure(code));
  }
  {
    std::lock_guard lock(waker->mutex);
    waker->target = messages;
  }

  dpi = win32::window_dpi(hwnd);
  font = win32::create_message_font(dpi);
  metrics = win32::measure_font(hwnd, font);
  // A first size until App sets its own.
  SetWindowPos(hwnd, nullptr, 0, 0, win32::scale(480, dpi), win32::scale(360, dpi),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Window::Native::~Native() {
  if (hwnd != nullptr) DestroyWindow(hwnd);
  content.reset();
  {
    std::lock_guard lock(waker->mutex);
    waker->target = nullptr;
  }
  queue->close();
  if (messages != nullptr) {
    SetWindowLongPtrW(messages, GWLP_USERDATA, 0);
    DestroyWindow(messages);
    messages = nullptr;
  }
  if (font != nullptr) DeleteObject(font);
}

LRESULT Window::Native::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // The controls' notifications go to the control's own object.
    // https://learn.microsoft.com/windows/win32/menurc/wm-command
    case WM_COMMAND:
      if (Control::Native* child = find(reinterpret_cast<HWND>(lparam))) {
        const WORD code = HIWORD(wparam);
        run_guarded([child, code] { child->on_command(code); });
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header == nullptr) break;
      if (Control::Native* child = find(header->hwndFrom)) {
        run_guarded([child, header] { child->on_notify(*header); });
        return 0;
      }
      break;
    }
    // https://learn.microsoft.com/windows/win32/controls/wm-hscroll--trackbar-
    case WM_HSCROLL:
      if (Control::Native* child = find(reinterpret_cast<HWND>(lparam))) {
        const WORD code = LOWORD(wparam);
        run_guarded([child, code] { child->on_hscroll(code); });
        return 0;
      }
      break;
    // https://learn.microsoft.com/windows/win32/shell/wm-dropfiles
    case WM_DROPFILES:
      take_drop(wparam);
      return 0;
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) relayout();
      return 0;
    case win32::kRelayoutMessage:
      if (layout_pending) relayout();
      return 0;
    case WM_EXITSIZEMOVE:
      wanted_size.reset();
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      if (min_size.width > 0) info->ptMinTrackSize.x = min_size.width;
      if (min_size.height > 0) info->ptMinTrackSize.y = min_size.height;
      return 0;
    }
    // https://learn.microsoft.com/windows/win32/hidpi/wm-dpichanged
    case WM_DPICHANGED: {
      apply_dpi(HIWORD(wparam));
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      relayout();
      return 0;
    }
    // A window that is not a dialog keeps its own focus across
    // activations: https://devblogs.microsoft.com/oldnewthing/20140521-00/?p=943
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd, focus) != FALSE) saved_focus = focus;
        return 0;
      }
      if (HIWORD(wparam) == 0) {
        restore_focus();
        return 0;
      }
      break;
    case WM_SETFOCUS:
      restore_focus();
      return 0;
    case WM_CLOSE:
      end_owned_dialogs(hwnd);
      break;  // the default destroys the window
    case WM_DESTROY: {
      closed = true;
      for (const auto& [id, timer] : timers) KillTimer(messages, id);
      timers.clear();
      queue->close();
      return 0;
    }
    case WM_NCDESTROY: {
      HWND gone = hwnd;
      for (const auto& [child_hwnd, child] : children) child->hwnd = nullptr;
      children.clear();
      SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
      hwnd = nullptr;
      closed = true;
      return DefWindowProcW(gone, message, wparam, lparam);
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Window::Native::schedule_relayout() {
  if (layout_pending || hwnd == nullptr) return;
  layout_pending = PostMessageW(hwnd, win32::kRelayoutMessage, 0, 0) != FALSE;
  if (!layout_pending) relayout();
}

void Window::Native::relayout() {
  layout_pending = false;
  if (hwnd == nullptr || content == nullptr || IsIconic(hwnd) != FALSE) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  std::vector<win32::Move> moves;
  content->native().place({0, 0, client.right - client.left, client.bottom - client.top}, moves);
  if (!moves.empty()) move_together(hwnd, moves);
}

Size Window::Native::natural_client_size() const {
  return content != nullptr ? content->native().natural_size() : Size{};
}

Control::Native* Window::Native::find(HWND child) const {
  if (child == nullptr) return nullptr;
  const auto found = children.find(child);
  return found != children.end() ? found->second : nullptr;
}

// Tab wraps from the last stop to the topmost one in Z order.
HWND Window::Native::first_tab_stop() const {
  if (hwnd == nullptr) return nullptr;
  for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (takes_focus(child)) return child;
  }
  return nullptr;
}

std::vector<HWND> Window::Native::tab_stops() const {
  std::vector<HWND> stops;
  const HWND first = first_tab_stop();
  // From there, exactly the walk that Tab does.
  for (HWND stop = first; stop != nullptr && stops.size() <= children.size();) {
    stops.push_back(stop);
    stop = GetNextDlgTabItem(hwnd, stop, FALSE);
    if (stop == first) break;
  }
  return stops;
}

void Window::Native::restore_focus() {
  HWND target = saved_focus;
  if (target == nullptr || IsWindow(target) == FALSE || IsChild(hwnd, target) == FALSE ||
      !takes_focus(target)) {
    // The first stop alone: walking the whole Tab order to take its front
    // asked the window system about every control several times.
    target = first_tab_stop();
  }
  if (target != nullptr) SetFocus(target);
}

void Window::Native::apply_dpi(UINT new_dpi) {
  if (new_dpi == 0 || new_dpi == dpi) return;
  dpi = new_dpi;
  HFONT old_font = font;
  font = win32::create_message_font(dpi);
  metrics = win32::measure_font(hwnd, font);
  for (const auto& [child_hwnd, child] : children) {
    SendMessageW(child_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    child->on_font_changed();
  }
  if (old_font != nullptr) DeleteObject(old_font);
}

Window::Window(const std::string& title) : native_(std::make_unique<Native>(title)) {}

Window::~Window() = default;

std::string Window::title() const {
  return win32::narrow(win32::window_text(native_->hwnd));
}

Frame& Window::content(int margin) {
  Native& n = *native_;
  if (n.content == nullptr) n.content = std::make_unique<Frame>(std::make_unique<Frame::Native>(n));
  n.content->native().margin = margin;
  n.relayout();
  return *n.content;
}

Size Window::requested_size() {
  const Native& n = *native_;
  return win32::outer_size(n.natural_client_size(), n.hwnd, n.dpi);
}

Size Window::screen_size() const {
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

Size Window::size() const {
  RECT rect{};
  if (native_->hwnd == nullptr || GetWindowRect(native_->hwnd, &rect) == FALSE) return {};
  return {rect.right - rect.left, rect.bottom - rect.top};
}

namespace {

void resize(HWND hwnd, Size size) {
  // DefWindowProc holds the size to WM_GETMINMAXINFO's minimum.
  SetWindowPos(hwnd, nullptr, 0, 0, size.width, size.height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void Window::set_size(Size size) {
  native_->wanted_size = size;
  if (native_->hwnd != nullptr) resize(native_->hwnd, size);
}

Size Window::min_size() const {
  return native_->min_size;
}

void Window::set_min_size(Size size) {
  Native& n = *native_;
  n.min_size = size;
  if (n.hwnd == nullptr) return;
  // The window grows to a higher minimum, and a lower one lets it take the
  // size code asked for before.
  const Size base = n.wanted_size.value_or(this->size());
  const Size target{std::max(base.width, size.width), std::max(base.height, size.height)};
  if (target != this->size()) resize(n.hwnd, target);
}

void Window::close() {
  if (native_->hwnd != nullptr && !native_->closed) {
    SendMessageW(native_->hwnd, WM_CLOSE, 0, 0);
  }
}

std::vector<Control*> testing::tab_order(const Window& window) {
  std::vector<Control*> order;
  for (HWND stop : window.native().tab_stops()) {
    if (Control::Native* child = window.native().find(stop)) order.push_back(child->control);
  }
  return order;
}

}  // namespace quillmere::gui
