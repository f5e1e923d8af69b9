// What the Win32 backend's files share: the Native types behind widgets.h,
// the DPI and font helpers, and the loop's dispatch. Nothing outside
// gui/win32 includes this.
//
// Frames have no window handle of their own: every control is a direct child
// of the top-level window, created in the order App adds it, so the Z order
// is the creation order and Tab (IsDialogMessageW) follows it across frames.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gui/grid_layout.h"
#include "gui/widgets.h"

namespace quillmere::gui {

namespace win32 {

// --- Text at the window boundary (metrics.cpp) ---
std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view text);
std::wstring window_text(HWND hwnd);

// --- DPI and fonts (metrics.cpp) ---
// The window's DPI: GetDpiForWindow where Windows has it (10, 1607 on),
// else the screen's.
UINT window_dpi(HWND hwnd);
// A length in 96-dpi pixels, in device pixels at `dpi`.
int scale(int pixels96, UINT dpi);
int system_metric(int index, UINT dpi);
// The system's message font at `dpi`, as every native dialog uses it.
HFONT create_message_font(UINT dpi);
// The outer size of a window whose client area is `client`.
Size outer_size(Size client, HWND hwnd, UINT dpi);

struct FontMetrics {
  int line_height = 0;    // tmHeight
  int average_width = 0;  // of the alphabet, as the dialog units are measured
};
FontMetrics measure_font(HWND hwnd, HFONT font);
// The extent of `text` in `font`, line breaks honoured, '&' taken literally.
Size text_size(HWND hwnd, HFONT font, const std::wstring& text);

// --- The loop (loop.cpp) ---
// Registers the window classes and loads the common controls, once.
// Throws quillmere::Error when the toolkit cannot start.
void start_toolkit();
extern const wchar_t* const kWindowClass;
extern const wchar_t* const kMessagesClass;
// The post queue's wake-up call to the message-only window.
inline constexpr UINT kWakeMessage = WM_APP + 1;
// The top-level window's own reminder to lay itself out once, after a batch
// of controls has been added.
inline constexpr UINT kRelayoutMessage = WM_APP + 2;
// One message, as the loop handles it: keyboard navigation through
// IsDialogMessageW for our top-level windows, then the usual dispatch.
void dispatch(MSG& msg);

// One control's new place, gathered by a relayout so that all of them move
// in one step (window.cpp).
struct Move {
  HWND hwnd = nullptr;
  Rect rect;
};

// What a screen reader reads of a control where the system's own view of
// its window class says nothing or too little: the name of a control
// without a text of its own, the value as the control shows it, a
// description, a role. Shared with the views handed to readers, which may
// outlive the control; they read it under the lock (accessible.cpp).
struct AccessibleTexts : std::enable_shared_from_this<AccessibleTexts> {
  std::mutex mutex;
  std::optional<std::wstring> name;
  std::optional<std::wstring> value;
  std::optional<std::wstring> description;
  long role = 0;  // an MSAA role, 0 for the system's
};

// A public control object whose protected constructor the frames may call.
template <class T>
struct Made final : T {
  explicit Made(std::unique_ptr<Control::Native> native) : T(std::move(native)) {}
};

}  // namespace win32

// The handle of a control and what it does with the notifications its parent
// forwards to it (WM_COMMAND, WM_NOTIFY, WM_HSCROLL), so that no message
// number leaves the backend.
struct Control::Native {
  explicit Native(Window::Native& owner_window);
  virtual ~Native();
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  // Device pixels, in the window's current font.
  virtual Size natural_size() const = 0;
  // The rectangle the child window takes for the one the grid gives it.
  virtual Rect window_rect(const Rect& given) const { return given; }
  // Adds the control's move to `moves` when its place changed.
  void move_to(const Rect& rect, std::vector<win32::Move>& moves);
  virtual void on_command(WORD /*code*/) {}
  virtual void on_hscroll(WORD /*code*/) {}
  virtual void on_notify(const NMHDR& /*header*/) {}
  // After a DPI change gave the window a new font.
  virtual void on_font_changed() {}

  // Makes the child window; ids start above IDOK/IDCANCEL, which
  // IsDialogMessageW sends for Enter and Escape.
  void create(const wchar_t* window_class, const std::wstring& text, DWORD style,
              DWORD ex_style = 0);
  LRESULT send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;
  // Hands a notification to the parent exactly as the control itself would
  // (WM_COMMAND: `code` beside the id; WM_HSCROLL: `code` and `position`).
  void notify_parent(UINT message, WORD code, WORD position = 0) const;
  bool alive() const { return hwnd != nullptr; }
  bool is_enabled() const;
  // Expires with this object: observables keep their listeners forever.
  std::weak_ptr<int> token() const { return token_; }
  // The texts a screen reader reads beyond the system's own view, made on
  // first use; from then on the control's window answers a reader's
  // WM_GETOBJECT itself (accessible.cpp).
  win32::AccessibleTexts& accessible();
  // Tells a reader that `what` (an EVENT_OBJECT_*CHANGE) changed.
  void announce(DWORD what) const;
  // Tells a reader that the value changed, once the handler running now has
  // finished: one announcement for any number of calls, made when the texts
  // the handler changes (a slider's time after its position) are in place.
  void announce_value_soon();
  // The value a reader reads, for a control whose window shows none of its
  // own (a list, a bar); a change is announced.
  void set_accessible_value(const std::string& value);

  Window::Native& window;
  HWND hwnd = nullptr;  // null once the window is gone
  int id = 0;
  Control* control = nullptr;  // the public object that owns this
  bool enabled_state = true;   // what was asked, for a control already gone
  Rect placed{-1, -1, -1, -1};

 private:
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
  std::shared_ptr<win32::AccessibleTexts> accessible_;
  bool value_announcement_pending_ = false;
};

struct Frame::Native {
  explicit Native(Window::Native& owner_window) : window(owner_window) {}

  struct Child {
    Cell cell;
    Control* control = nullptr;
    Frame* frame = nullptr;
  };

  // Takes a newly created control into the grid and lays the window out.
  template <class T>
  T& adopt(const Cell& cell, std::unique_ptr<Control::Native> made) {
    Control::Native& native = *made;
    auto owned = std::make_unique<win32::Made<T>>(std::move(made));
    T& result = *owned;
    native.control = &result;
    controls.push_back(std::move(owned));
    children.push_back({cell, &result, nullptr});
    relayout_window();
    return result;
  }

  GridSpec grid() const;
  Size natural_size() const;
  // `area` in the top-level window's client coordinates; the controls'
  // moves are added to `moves`, for the window to make.
  void place(const Rect& area, std::vector<win32::Move>& moves);
  void relayout_window();

  Window::Native& window;
  int margin = 0;  // 96-dpi pixels, the content frame's only
  std::vector<int> weights;
  std::vector<Child> children;
  std::vector<std::unique_ptr<Control>> controls;
  std::vector<std::unique_ptr<Frame>> frames;
};

struct Window::Native {
  explicit Native(const std::string& title);
  ~Native();
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  // The top-level window's messages, and the message-only window's.
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_messages(UINT message, WPARAM wparam, LPARAM lparam);

  void relayout();
  // A relayout soon, once for any number of calls: building the window adds
  // its controls one by one, and laying everything out after each would
  // measure every text again each time. Showing the window, a size change
  // and the next pass of the loop bring the layout up to date.
  void schedule_relayout();
  Size natural_client_size() const;
  Control::Native* find(HWND child) const;
  std::vector<HWND> tab_stops() const;
  HWND first_tab_stop() const;
  void restore_focus();
  void apply_dpi(UINT new_dpi);
  // WM_DROPFILES: reads the paths out of the drop handle in `wparam`, frees
  // it, and runs on_drop with them (file_drop.cpp).
  void take_drop(WPARAM wparam);

  // Timers on the message-only window; 0 when none could be set.
  UINT_PTR start_timer(int milliseconds, std::function<void()> closure, bool repeat);
  void stop_timer(UINT_PTR id);

  HWND hwnd = nullptr;      // null once destroyed
  HWND messages = nullptr;  // posts and timers
  UINT dpi = 96;
  HFONT font = nullptr;
  win32::FontMetrics metrics{};
  std::unique_ptr<Frame> content;
  Size min_size{};
  // The outer size code asked for, which a minimum above it only defers
  // until the minimum is lowered; forgotten once the user resizes the
  // window.
  std::optional<Size> wanted_size;
  bool closed = false;  // WM_DESTROY seen: the loop ends
  bool layout_pending = false;
  HWND saved_focus = nullptr;
  // A control that had the focus when it was disabled, and the control the
  // focus went to meanwhile: once enabled again, the first takes the focus
  // back from the second (control.cpp).
  HWND focus_to_return = nullptr;
  HWND focus_given_to = nullptr;
  int next_control_id = 1000;
  std::unordered_map<HWND, Control::Native*> children;
  std::function<void(const std::vector<std::string>&)> on_drop;

  // Wakes the loop from any thread; cleared before the handle goes away.
  struct Waker {
    std::mutex mutex;
    HWND target = nullptr;
    bool pending = false;
  };
  std::shared_ptr<Waker> waker = std::make_shared<Waker>();
  std::shared_ptr<PostQueue> queue;

  struct Timer {
    std::function<void()> closure;
    bool repeat = false;
  };
  std::map<UINT_PTR, Timer> timers;
  UINT_PTR next_timer_id = 1;
};

}  // namespace quillmere::gui
