// The event loop: window classes, the message loop with dialog-style keyboard
// navigation, one-shot timers and the post queue woken through a
// message-only window.
#include <string>

#include "gui/testing/driving.h"
#include "gui/win32/kit.h"
#include "platform/error.h"

namespace quillmere::gui {

namespace win32 {

const wchar_t* const kWindowClass = L"QuillmereWindow";
const wchar_t* const kMessagesClass = L"QuillmereMessages";

namespace {

ATOM window_atom = 0;
ATOM messages_atom = 0;

template <class Handler>
LRESULT CALLBACK routed_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* native = reinterpret_cast<Window::Native*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (native == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return Handler{}(*native, hwnd, message, wparam, lparam);
}

struct TopLevel {
  LRESULT operator()(Window::Native& native, HWND hwnd, UINT message, WPARAM wparam,
                     LPARAM lparam) const {
    // During CreateWindowExW the handle is not stored yet.
    if (native.hwnd == nullptr && !native.closed) native.hwnd = hwnd;
    return native.handle(message, wparam, lparam);
  }
};

struct MessageOnly {
  LRESULT operator()(Window::Native& native, HWND hwnd, UINT message, WPARAM wparam,
                     LPARAM lparam) const {
    if (native.messages == nullptr) native.messages = hwnd;
    return native.handle_messages(message, wparam, lparam);
  }
};

std::string code_text(DWORD code) {
  return " (código " + std::to_string(code) + ")";
}

}  // namespace

void start_toolkit() {
  if (window_atom != 0 && messages_atom != 0) return;
  // Common controls 6 come from the manifest's activation context; this
  // loads the trackbar and progress classes.
  // https://learn.microsoft.com/windows/win32/api/commctrl/nf-commctrl-initcommoncontrolsex
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES |
                                                      ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (window_atom == 0) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = routed_proc<TopLevel>;
    window_class.hInstance = instance;
    // Icon 1 of the exe; a test program has none and gets the default.
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    window_class.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR | LR_SHARED));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The dialog colour, which the static controls and the trackbar also
    // paint with (WM_CTLCOLORSTATIC's default).
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    window_class.lpszClassName = kWindowClass;
    window_atom = RegisterClassExW(&window_class);
    if (window_atom == 0) {
      throw Error("Não foi possível iniciar a interface gráfica" + code_text(GetLastError()) + ".");
    }
  }
  if (messages_atom == 0) {
    WNDCLASSEXW messages_class{};
    messages_class.cbSize = sizeof(messages_class);
    messages_class.lpfnWndProc = routed_proc<MessageOnly>;
    messages_class.hInstance = instance;
    messages_class.lpszClassName = kMessagesClass;
    messages_atom = RegisterClassExW(&messages_class);
    if (messages_atom == 0) {
      throw Error("Não foi possível iniciar a interface gráfica" + code_text(GetLastError()) + ".");
    }
  }
}

void dispatch(MSG& msg) {
  if (msg.hwnd != nullptr) {
    // Tab, Shift+Tab and the arrow keys move between the controls as in a
    // dialog box.
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (root != nullptr && GetClassLongPtrW(root, GCW_ATOM) == window_atom &&
        IsDialogMessageW(root, &msg) != FALSE) {
      return;
    }
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

}  // namespace win32

LRESULT Window::Native::handle_messages(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case win32::kWakeMessage: {
      {
        std::lock_guard lock(waker->mutex);
        waker->pending = false;
      }
      queue->run_pending();
      return 0;
    }
    case WM_TIMER: {
      const auto found = timers.find(static_cast<UINT_PTR>(wparam));
      if (found == timers.end()) {
        KillTimer(messages, wparam);
        return 0;
      }
      if (found->second.repeat) {
        // A copy: the closure may stop its own timer.
        const std::function<void()> closure = found->second.closure;
        run_guarded(closure);
      } else {
        const std::function<void()> closure = std::move(found->second.closure);
        timers.erase(found);
        KillTimer(messages, wparam);
        run_guarded(closure);
      }
      return 0;
    }
    default:
      return DefWindowProcW(messages, message, wparam, lparam);
  }
}

UINT_PTR Window::Native::start_timer(int milliseconds, std::function<void()> closure, bool repeat) {
  if (closed || messages == nullptr) return 0;
  const UINT_PTR id = next_timer_id++;
  const UINT interval = milliseconds > 0 ? static_cast<UINT>(milliseconds) : 0;
  if (SetTimer(messages, id, interval, nullptr) == 0) return 0;
  timers[id] = Timer{std::move(closure), repeat};
  return id;
}

void Window::Native::stop_timer(UINT_PTR id) {
  if (id == 0) return;
  if (messages != nullptr) KillTimer(messages, id);
  timers.erase(id);
}

void Window::run() {
  Native& n = *native_;
  if (n.hwnd != nullptr && !n.closed) {
    if (n.layout_pending) n.relayout();
    ShowWindow(n.hwnd, SW_SHOW);
    UpdateWindow(n.hwnd);
  }
  MSG msg{};
  while (!n.closed) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      // WM_QUIT from elsewhere: the program is ending, and so does the
      // window.
      if (n.hwnd != nullptr) DestroyWindow(n.hwnd);
      break;
    }
    win32::dispatch(msg);
  }
  n.queue->close();
}

// No passing message of its own on Windows yet: the controls' names, values
// and descriptions carry what a reader says.
void Window::announce(const std::string&) {}

void Window::after(int milliseconds, std::function<void()> closure) {
  native_->start_timer(milliseconds, std::move(closure), false);
}

void Window::post(std::function<void()> closure) {
  native_.from_any_thread().queue->post(std::move(closure));
}

Poster Window::poster() const {
  return Poster(native_->queue);
}

void testing::show(Window& window) {
  Window::Native& n = window.native();
  if (n.hwnd == nullptr || n.closed) return;
  if (n.layout_pending) n.relayout();
  ShowWindow(n.hwnd, SW_SHOW);
  UpdateWindow(n.hwnd);
}

void testing::process_events() {
  MSG msg{};
  // A bound, not a deadline: an animation's timers never leave the queue
  // empty for long, and a test wants to get on.
  for (int handled = 0; handled < 10000; ++handled) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) == FALSE) return;
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    win32::dispatch(msg);
  }
}

}  // namespace quillmere::gui
