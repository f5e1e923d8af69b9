// The Win32 backend driven as Windows and an outside test driver drive it:
// real control messages, found through the standard window classes, must
// reach the kit's handlers; the window keeps its minimum size; Tab follows
// tab_order; the controls get the message font and room to show themselves;
// the waveform strip paints what it shows and holds the mouse while
// dragged; files dropped from the file manager reach the window; a screen
// reader reads each control's name, value and description.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <oleacc.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backend_forms.h"
#include "gui/dialogs.h"
#include "gui/testing/driving.h"
#include "gui/widgets.h"
#include "gui_pump.h"
#include "platform/text.h"
#include "screen_reader_win32.h"
#include "test_support.h"
#include "win_driver.h"

namespace quillmere::gui {
namespace {

using test::Heard;
using test::hear;

// The nth child of a class, in Z order, which is creation order.
HWND child_of_class(HWND top, const wchar_t* window_class, int nth = 0) {
  for (HWND child = GetWindow(top, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64] = L"";
    GetClassNameW(child, name, 64);
    if (lstrcmpiW(name, window_class) == 0 && nth-- == 0) return child;
  }
  return nullptr;
}

// A dialog box (#32770) of this process, once it shows: a message box or a
// file dialog opened by the kit. Any of ours, not only those the window
// owns, so that a wrong owner fails the test instead of leaving the dialog
// open and the test waiting in it.
HWND wait_for_dialog(int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    HWND found = nullptr;
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
          DWORD process = 0;
          GetWindowThreadProcessId(hwnd, &process);
          wchar_t name[16] = L"";
          GetClassNameW(hwnd, name, 16);
          if (process == GetCurrentProcessId() && IsWindowVisible(hwnd) &&
              lstrcmpW(name, L"#32770") == 0) {
            *reinterpret_cast<HWND*>(param) = hwnd;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    if (found != nullptr) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

std::string text_of(HWND hwnd) {
  wchar_t text[1024] = L"";
  GetWindowTextW(hwnd, text, 1024);
  return platform::from_wide(text);
}

Size window_size(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

COLORREF colour_ref(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A drop handle as the file manager makes one: a DROPFILES header, then the
// wide paths, each ended by a NUL and the list by one more, in movable
// global memory that the window frees.
HGLOBAL file_manager_drop(const std::vector<std::wstring>& paths) {
  std::wstring list;
  for (const std::wstring& path : paths) list += path + L'\0';
  list += L'\0';
  HGLOBAL memory =
      GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
  auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->pt = {20, 20};
  header->fWide = TRUE;
  std::memcpy(header + 1, list.data(), list.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return memory;
}

RECT rect_in_client(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The value changes a reader is told of, from the hook a reader sets.
std::vector<std::pair<HWND, LONG>>* value_changes = nullptr;
void CALLBACK on_value_change(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG, DWORD, DWORD) {
  if (value_changes != nullptr) value_changes->emplace_back(hwnd, object);
}

struct Win32BackendTest : ::testing::Test {
  // A title of its own, so that FindWindowW finds this test's window.
  std::string title =
      std::string("Quillmere ") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  Window window{title};
  Frame& frame = window.content(12);

  HWND top() const {
    const std::wstring wide(title.begin(), title.end());
    return FindWindowW(L"QuillmereWindow", wide.c_str());
  }

  // Shown and active, as a person finds it: focus and clicks need that.
  HWND show() {
    HWND hwnd = top();
    testing::show(window);
    SetForegroundWindow(hwnd);
    testing::process_events();
    return hwnd;
  }
};

// The manifest in the test binary, as in the program: common controls 6,
// without which the marquee bar would not animate on Windows and the
// controls would not take the system's theme. Only version 6 buttons answer
// BCM_GETIDEALSIZE (wine's DllGetVersion says 5.81 for both).
TEST_F(Win32BackendTest, CommonControlsSixAreLoaded) {
  frame.add_button({.row = 0, .column = 0}, "Converter", [] {});
  SIZE ideal{};
  EXPECT_TRUE(SendMessageW(child_of_class(top(), L"Button"), BCM_GETIDEALSIZE, 0,
                           reinterpret_cast<LPARAM>(&ideal)));
  EXPECT_GT(ideal.cx, 0);
}

TEST_F(Win32BackendTest, TheWindowIsFoundByItsClassAndTitle) {
  ASSERT_NE(top(), nullptr);
  EXPECT_NE(GetWindowLongPtrW(top(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
}

TEST_F(Win32BackendTest, RealControlNotificationsReachTheHandlers) {
  ObservableText typed, format("a");
  ObservableNumber level(0.0);
  int presses = 0, picks = 0;
  std::vector<double> moves;
  frame.add_button({.row = 0, .column = 0}, "Converter", [&] { ++presses; });
  frame.add_entry({.row = 1, .column = 0}, typed);
  frame.add_slider({.row = 2, .column = 0, .align = Align::stretch}, level, 0.0, 125.7,
                   [&](double v) { moves.push_back(v); });
  frame.add_combo({.row = 3, .column = 0}, format, {"a", "b", "c"}, [&] { ++picks; });
  HWND hwnd = show();

  // A click as the mouse makes it: BN_CLICKED from the button itself.
  SendMessageW(child_of_class(hwnd, L"Button"), BM_CLICK, 0, 0);
  EXPECT_EQ(presses, 1);

  // Typed characters, each an EN_CHANGE, arrive as UTF-8.
  HWND edit = child_of_class(hwnd, L"Edit");
  for (wchar_t c : std::wstring(L"Olá")) SendMessageW(edit, WM_CHAR, c, 0);
  EXPECT_EQ(typed.get(), "Olá");

  // The trackbar's own keyboard handling: WM_HSCROLL with TB_LINEDOWN, then
  // TB_ENDTRACK on the key's release, which must not report again.
  HWND trackbar = child_of_class(hwnd, TRACKBAR_CLASSW);
  SendMessageW(trackbar, WM_KEYDOWN, VK_RIGHT, 0);
  SendMessageW(trackbar, WM_KEYUP, VK_RIGHT, 0);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_DOUBLE_EQ(moves[0], 125.7 / 100);
  EXPECT_DOUBLE_EQ(level.get(), 125.7 / 100);
  // The ends are the range's ends exactly, not a sum of steps.
  SendMessageW(trackbar, WM_KEYDOWN, VK_END, 0);
  SendMessageW(trackbar, WM_KEYUP, VK_END, 0);
  SendMessageW(trackbar, WM_KEYDOWN, VK_HOME, 0);
  SendMessageW(trackbar, WM_KEYUP, VK_HOME, 0);
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[1], 125.7);
  EXPECT_EQ(moves[2], 0.0);
  // A key that moves nothing (Home at the start) reports nothing.
  SendMessageW(trackbar, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(moves.size(), 3u);

  // An arrow key on the closed drop-down list picks the next entry.
  HWND combo = child_of_class(hwnd, WC_COMBOBOXW);
  SendMessageW(combo, WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(combo, WM_KEYUP, VK_DOWN, 0);
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(format.get(), "b");
}

// A slider enabled over the empty range 0 to 0 (no duration known, a job
// just ended): the arrow and page keys, End, a click on the track and a
// drag of the thumb all leave the thumb at the start, where its value is.
TEST_F(Win32BackendTest, AnEmptyRangeHoldsTheThumbAtTheStart) {
  frame.set_column_weight(0, 1);
  ObservableNumber value(0.0);
  std::vector<double> moves;
  Slider& slider = frame.add_slider({.row = 0, .column = 0, .align = Align::stretch}, value, 0.0,
                                    0.0, [&](double v) { moves.push_back(v); });
  window.set_size({600, 200});
  HWND hwnd = show();
  HWND trackbar = child_of_class(hwnd, TRACKBAR_CLASSW);
  ASSERT_NE(trackbar, nullptr);
  const auto thumb = [&] {
    RECT rect{};
    SendMessageW(trackbar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&rect));
    return rect;
  };
  RECT channel{};
  SendMessageW(trackbar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  const RECT at_start = thumb();
  const auto mouse = [&](UINT message, int x, WPARAM buttons) {
    const int y = (at_start.top + at_start.bottom) / 2;
    SendMessageW(trackbar, message, buttons, MAKELPARAM(x, y));
  };
  const auto check = [&](const char* after) {
    SCOPED_TRACE(after);
    testing::process_events();
    EXPECT_EQ(SendMessageW(trackbar, TBM_GETPOS, 0, 0), 0);
    const RECT now = thumb();
    EXPECT_EQ(now.left, at_start.left);
    EXPECT_EQ(now.right, at_start.right);
    EXPECT_EQ(value.get(), 0.0);
    EXPECT_TRUE(moves.empty());
  };

  SetFocus(trackbar);
  for (const WPARAM key : {VK_RIGHT, VK_DOWN, VK_NEXT, VK_END}) {
    SendMessageW(trackbar, WM_KEYDOWN, key, 0);
    SendMessageW(trackbar, WM_KEYUP, key, 0);
  }
  check("the keys");
  mouse(WM_LBUTTONDOWN, channel.right - 3, MK_LBUTTON);
  mouse(WM_LBUTTONUP, channel.right - 3, 0);
  check("a click near the track's end");
  const int centre = (at_start.left + at_start.right) / 2;
  mouse(WM_LBUTTONDOWN, centre, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, (channel.left + channel.right) / 2, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, channel.right - 3, MK_LBUTTON);
  mouse(WM_LBUTTONUP, channel.right - 3, 0);
  check("a drag of the thumb");

  // Given a range, the same key moves it.
  slider.set_range(0.0, 10.0);
  SendMessageW(trackbar, WM_KEYDOWN, VK_RIGHT, 0);
  SendMessageW(trackbar, WM_KEYUP, VK_RIGHT, 0);
  EXPECT_GT(SendMessageW(trackbar, TBM_GETPOS, 0, 0), 0);
  EXPECT_GT(thumb().left, at_start.left);
  EXPECT_DOUBLE_EQ(value.get(), 0.1);
}

TEST_F(Win32BackendTest, CodeWritesMoveTheControlsWithoutRunningCommands) {
  ObservableText text("um");
  ObservableNumber level(0.0);
  int runs = 0;
  frame.add_entry({.row = 0, .column = 0}, text);
  frame.add_slider({.row = 1, .column = 0}, level, 10.0, 20.0, [&](double) { ++runs; });
  frame.add_combo({.row = 2, .column = 0}, text, {"um", "dois"}, [&] { ++runs; });
  HWND hwnd = top();

  text.set("dois");
  level.set(15.0);
  EXPECT_EQ(GetWindowTextLengthW(child_of_class(hwnd, L"Edit")), 4);
  EXPECT_EQ(SendMessageW(child_of_class(hwnd, TRACKBAR_CLASSW), TBM_GETPOS, 0, 0), 5000);
  EXPECT_EQ(SendMessageW(child_of_class(hwnd, WC_COMBOBOXW), CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(runs, 0);
  // A value outside the range shows at the nearest end and stays as written.
  level.set(99.0);
  EXPECT_EQ(SendMessageW(child_of_class(hwnd, TRACKBAR_CLASSW), TBM_GETPOS, 0, 0), 10000);
  EXPECT_EQ(level.get(), 99.0);
}

TEST_F(Win32BackendTest, TheMinimumSizeHolds) {
  HWND hwnd = top();
  window.set_size({300, 200});
  // Setting a minimum above the present size grows the window to it.
  window.set_min_size({400, 300});
  EXPECT_EQ(window_size(hwnd), (Size{400, 300}));
  // Neither code nor a drag of the border makes it smaller.
  window.set_size({100, 100});
  EXPECT_EQ(window.size(), (Size{400, 300}));
  MINMAXINFO info{};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 400);
  EXPECT_EQ(info.ptMinTrackSize.y, 300);
  // The size asked for waits behind the minimum and returns when the
  // minimum is lowered.
  window.set_size({350, 250});
  window.set_min_size({200, 200});
  EXPECT_EQ(window.size(), (Size{350, 250}));
}

TEST_F(Win32BackendTest, TabMovesFocusInTabOrder) {
  ObservableText a, b;
  ObservableNumber n;
  std::vector<std::string> entries{"x", "y"};
  frame.add_entry({.row = 0, .column = 0}, a);
  Frame& inner =
      frame.add_frame({.row = 1, .column = 0, .column_span = 2, .align = Align::stretch});
  frame.add_button({.row = 0, .column = 1}, "Depois do quadro", [] {});
  inner.add_button({.row = 0, .column = 0}, "Dentro", [] {});
  frame.add_slider({.row = 2, .column = 0}, n, 0, 1, [](double) {});
  frame.add_combo({.row = 3, .column = 0}, b, entries, [] {});
  Button& disabled = frame.add_button({.row = 4, .column = 0}, "Desligado", [] {});
  disabled.set_enabled(false);
  frame.add_progress({.row = 5, .column = 0});

  const std::vector<Control*> order = testing::tab_order(window);
  ASSERT_EQ(order.size(), 5u);
  HWND hwnd = show();
  // The first control has the focus once the window is active.
  HWND first = GetFocus();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(GetParent(first), hwnd);

  // Tab as the keyboard sends it, through the loop: each press moves to the
  // next stop, and the last wraps to the first.
  std::vector<HWND> visited{first};
  for (std::size_t i = 0; i < order.size(); ++i) {
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    testing::process_events();
    visited.push_back(GetFocus());
  }
  EXPECT_EQ(visited.back(), first);
  // Creation order, not grid order: the outer frame's button was made
  // before the inner frame got its own, so Tab reaches it first.
  wchar_t name[64];
  GetWindowTextW(visited[1], name, 64);
  EXPECT_STREQ(name, L"Depois do quadro");
  GetWindowTextW(visited[2], name, 64);
  EXPECT_STREQ(name, L"Dentro");
  GetClassNameW(visited[3], name, 64);
  EXPECT_STREQ(name, TRACKBAR_CLASSW);
  GetClassNameW(visited[4], name, 64);
  EXPECT_EQ(lstrcmpiW(name, WC_COMBOBOXW), 0);
}

// A button disabled while the work it started runs hands the focus to the
// control before it, and takes it back once enabled again; along a chain
// of such hand-overs the first control is the one that gets it back; a
// focus the person moved on meanwhile stays where they put it.
TEST_F(Win32BackendTest, AFocusedControlDisabledTakesTheFocusBackWhenEnabledAgain) {
  ObservableText text;
  frame.add_entry({.row = 0, .column = 0}, text);
  Button& browse = frame.add_button({.row = 0, .column = 1}, "Procurar...", [] {});
  Button& play = frame.add_button({.row = 0, .column = 2}, "Play", [] {});
  frame.add_button({.row = 0, .column = 3}, "Parar", [] {});
  show();
  HWND entry = child_of_class(top(), L"Edit");
  HWND browse_hwnd = child_of_class(top(), L"Button", 0);
  HWND play_hwnd = child_of_class(top(), L"Button", 1);
  HWND stop_hwnd = child_of_class(top(), L"Button", 2);

  SetFocus(play_hwnd);
  play.set_enabled(false);
  EXPECT_EQ(GetFocus(), browse_hwnd);
  play.set_enabled(true);
  EXPECT_EQ(GetFocus(), play_hwnd);

  // A chain: the focus given to "Procurar..." moves on when it is disabled
  // too; "Procurar..." back first leaves it there, "Play" back takes it.
  play.set_enabled(false);
  browse.set_enabled(false);
  EXPECT_EQ(GetFocus(), entry);
  browse.set_enabled(true);
  EXPECT_EQ(GetFocus(), entry);
  play.set_enabled(true);
  EXPECT_EQ(GetFocus(), play_hwnd);

  // Moved on by the person meanwhile: it stays.
  play.set_enabled(false);
  SetFocus(stop_hwnd);
  play.set_enabled(true);
  EXPECT_EQ(GetFocus(), stop_hwnd);
}

TEST_F(Win32BackendTest, ControlsUseTheMessageFont) {
  ObservableText text;
  frame.add_label({.row = 0, .column = 0}, "Rótulo");
  frame.add_entry({.row = 1, .column = 0}, text);
  frame.add_button({.row = 2, .column = 0}, "Botão", [] {});
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
  for (const wchar_t* window_class : {L"Static", L"Edit", L"Button"}) {
    SCOPED_TRACE(std::string(window_class, window_class + lstrlenW(window_class)));
    auto font = reinterpret_cast<HFONT>(
        SendMessageW(child_of_class(top(), window_class), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW used{};
    GetObjectW(font, sizeof(used), &used);
    EXPECT_STREQ(used.lfFaceName, metrics.lfMessageFont.lfFaceName);
  }
}

TEST_F(Win32BackendTest, ControlsGetRoomToShowThemselves) {
  ObservableText text("curto");
  ObservableText format("a");
  frame.set_column_weight(1, 1);
  frame.add_label({.row = 0, .column = 0}, text);
  frame.add_entry({.row = 0, .column = 1, .align = Align::stretch}, text);
  frame.add_combo({.row = 1, .column = 0, .column_span = 2, .align = Align::stretch}, format,
                  {"a", "b", "c", "d"}, [] {});
  Button& button = frame.add_button({.row = 2, .column = 1, .align = Align::right}, "OK", [] {});
  HWND hwnd = top();
  HWND label = child_of_class(hwnd, L"Static");

  // A label whose text grows gets a wider window, not a clipped text.
  const LONG before = rect_in_client(label).right - rect_in_client(label).left;
  text.set("um texto bem mais comprido que o primeiro");
  EXPECT_GT(rect_in_client(label).right - rect_in_client(label).left, 2 * before);

  // A resized window lays out again: the stretched entry and the
  // right-aligned button end at the margin (12 pixels at 96 dpi, more at
  // higher DPI).
  window.set_size({700, 400});
  testing::process_events();
  RECT client{};
  GetClientRect(hwnd, &client);
  const int margin = MulDiv(12, static_cast<int>(GetDpiForWindow(hwnd)), 96);
  EXPECT_EQ(rect_in_client(child_of_class(hwnd, L"Edit")).right, client.right - margin);
  EXPECT_EQ(rect_in_client(child_of_class(hwnd, L"Button")).right, client.right - margin);
  // The standard button size at least, whatever its short text.
  const RECT ok = rect_in_client(child_of_class(hwnd, L"Button"));
  EXPECT_GE(ok.right - ok.left, MulDiv(75, static_cast<int>(GetDpiForWindow(hwnd)), 96));
  EXPECT_TRUE(button.enabled());

  // A combo box is given the height of its dropped list too: given only
  // its closed height, the list would open empty.
  HWND combo = child_of_class(hwnd, WC_COMBOBOXW);
  RECT dropped{};
  SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  const auto item = static_cast<LONG>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  EXPECT_GE(dropped.bottom - dropped.top, 4 * item);
}

// A large resize in one step (maximising, a snap to half the screen) moves
// many controls at once. Every control must land in its own place, and each
// one that moved must be due a repaint where it now is, with the window
// due one where it was: otherwise a button can stay blank, or show another
// one's old picture, until something else repaints it.
TEST_F(Win32BackendTest, AOneStepResizeRepaintsWhatMoved) {
  ObservableText text("texto");
  frame.set_column_weight(1, 1);
  for (int row = 0; row < 4; ++row) {
    frame.add_label({.row = row, .column = 0}, "Rótulo");
    frame.add_entry({.row = row, .column = 1, .align = Align::stretch}, text);
    frame.add_button({.row = row, .column = 2, .align = Align::right}, "Procurar...", [] {});
  }
  HWND hwnd = show();
  std::vector<HWND> controls;
  for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    controls.push_back(child);
  }
  ASSERT_EQ(controls.size(), 12u);

  struct Resize {
    const char* name;
    void (*apply)(HWND);
  };
  const Resize resizes[] = {
      {"maximised", [](HWND top) { ShowWindow(top, SW_MAXIMIZE); }},
      {"resized in one step",
       [](HWND top) {
         SetWindowPos(top, nullptr, 0, 0, 1100, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
       }},
  };
  for (const Resize& resize : resizes) {
    SCOPED_TRACE(resize.name);
    ShowWindow(hwnd, SW_RESTORE);
    window.set_size(window.requested_size());
    // Everything painted: nothing is left to repaint before the resize.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    testing::process_events();
    std::vector<RECT> before;
    for (HWND control : controls) before.push_back(rect_in_client(control));

    resize.apply(hwnd);
    // No message handled since: what is due a repaint is what the resize
    // itself invalidated.
    RECT client{};
    GetClientRect(hwnd, &client);
    ASSERT_GT(client.right, before.back().right + 100);
    HRGN due = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(hwnd, due, FALSE);
    std::vector<RECT> after;
    for (HWND control : controls) after.push_back(rect_in_client(control));
    int moved = 0;
    for (std::size_t i = 0; i < controls.size(); ++i) {
      EXPECT_GE(after[i].left, 0) << "control " << i;
      EXPECT_LE(after[i].right, client.right) << "control " << i;
      for (std::size_t j = 0; j < i; ++j) {
        RECT overlap{};
        EXPECT_FALSE(IntersectRect(&overlap, &after[i], &after[j])) << i << " over " << j;
      }
      if (EqualRect(&after[i], &before[i]) != FALSE) continue;
      ++moved;
      RECT own{};
      EXPECT_NE(GetUpdateRect(controls[i], &own, FALSE), FALSE) << "control " << i;
      // Where it was and no control is now, the window paints.
      HRGN left_behind = CreateRectRgnIndirect(&before[i]);
      for (const RECT& rect : after) {
        HRGN covered = CreateRectRgnIndirect(&rect);
        CombineRgn(left_behind, left_behind, covered, RGN_DIFF);
        DeleteObject(covered);
      }
      EXPECT_EQ(CombineRgn(left_behind, left_behind, due, RGN_DIFF), NULLREGION) << "control " << i;
      DeleteObject(left_behind);
    }
    DeleteObject(due);
    EXPECT_GE(moved, 4);  // the right-aligned buttons, at least
    testing::process_events();
  }
}

// Moving to a monitor of 150 %: Windows sends WM_DPICHANGED with the new DPI
// and a suggested rectangle; the controls must take the larger font and the
// layout the larger sizes, or the text would shrink to a third less.
TEST_F(Win32BackendTest, ADpiChangeScalesFontsAndSizes) {
  frame.add_button({.row = 0, .column = 0}, "Converter", [] {});
  HWND hwnd = top();
  HWND button = child_of_class(hwnd, L"Button");
  const auto font_height = [&] {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)), sizeof(font),
               &font);
    return font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
  };
  const UINT dpi = GetDpiForWindow(hwnd);
  const LONG font_before = font_height();
  const LONG height_before = rect_in_client(button).bottom - rect_in_client(button).top;

  const UINT new_dpi = dpi * 3 / 2;
  RECT suggested{10, 20, 10 + 900, 20 + 600};
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(new_dpi, new_dpi),
               reinterpret_cast<LPARAM>(&suggested));
  EXPECT_GE(font_height() * 10, font_before * 14);
  const LONG height_after = rect_in_client(button).bottom - rect_in_client(button).top;
  EXPECT_GE(height_after * 10, height_before * 14);
  EXPECT_EQ(window.size(), (Size{900, 600}));
}

// The native boxes and dialogs, answered from a second thread while the GUI
// thread waits in their modal loop, as a person would answer them.
TEST_F(Win32BackendTest, MessageBoxShowsTheTextOwnedByTheWindow) {
  HWND hwnd = show();
  std::string box_title, text;
  HWND owner = nullptr;
  std::thread person([&] {
    HWND box = wait_for_dialog(10000);
    if (box == nullptr) return;
    owner = GetWindow(box, GW_OWNER);
    box_title = text_of(box);
    text = test::message_box_text(box);
    test::press_ok(box);
  });
  system_dialogs().show_message(window, {MessageBoxRequest::Kind::error, "Erro na conversão",
                                         "Não foi possível ler \"Música.mp3\"."});
  person.join();
  EXPECT_EQ(owner, hwnd);
  EXPECT_EQ(box_title, "Erro na conversão");
  EXPECT_EQ(text, "Não foi possível ler \"Música.mp3\".");
}

TEST_F(Win32BackendTest, SaveDialogStartsInTheFolderAndAddsTheExtension) {
  const test::TempDir folder("Música qm");
  HWND hwnd = show();
  std::string dialog_title;
  HWND owner = nullptr;
  std::thread person([&] {
    HWND dialog = wait_for_dialog(10000);
    if (dialog == nullptr) return;
    owner = GetWindow(dialog, GW_OWNER);
    dialog_title = text_of(dialog);
    // The file name box: an edit inside the combo cmb13 on Windows, the
    // edit edt1 in wine's dialog. A name without an extension, then OK.
    HWND name = GetDlgItem(dialog, 0x47c);
    if (HWND edit = FindWindowExW(name, nullptr, L"Edit", nullptr)) name = edit;
    if (name == nullptr) name = GetDlgItem(dialog, 0x480);
    SetWindowTextW(name, L"saída");
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::save;
  request.title = "Salvar áudio convertido";
  request.filters = {{"Áudio WAV", "*.wav"}, {"Todos os arquivos", "*.*"}};
  request.initial_dir = platform::from_wide(folder.path().wstring());
  request.default_extension = ".wav";
  const std::optional<std::string> chosen = system_dialogs().ask_file(window, request);
  person.join();
  EXPECT_EQ(owner, hwnd);
  EXPECT_EQ(dialog_title, "Salvar áudio convertido");
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, folder.file("saída.wav"));
}

TEST_F(Win32BackendTest, CancelledOpenDialogAnswersNothing) {
  show();
  std::thread person([&] {
    if (HWND dialog = wait_for_dialog(10000)) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  FileDialogRequest request;
  request.title = "Abrir áudio";
  request.filters = {{"Arquivos de áudio", "*.mp3 *.wav *.ogg"}};
  const std::optional<std::string> chosen = system_dialogs().ask_file(window, request);
  person.join();
  EXPECT_FALSE(chosen.has_value());
}

// The file manager drops on a window that registered for drops (which
// shows as WS_EX_ACCEPTFILES, what it looks for) by posting WM_DROPFILES:
// the paths arrive through the running loop, in their order and as UTF-8.
TEST_F(Win32BackendTest, AFileManagersDropReachesTheCommandThroughTheLoop) {
  frame.add_label({.row = 0, .column = 0}, "Solte aqui");
  HWND hwnd = top();
  const auto accepts_files = [&] {
    return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
  };
  EXPECT_FALSE(accepts_files());
  std::vector<std::vector<std::string>> drops;
  const auto command = [&](const std::vector<std::string>& paths) {
    drops.push_back(paths);
    window.close();
  };
  window.on_files_dropped(command);
  EXPECT_TRUE(accepts_files());
  window.on_files_dropped(nullptr);
  EXPECT_FALSE(accepts_files());
  window.on_files_dropped(command);

  ASSERT_TRUE(PostMessageW(hwnd, WM_DROPFILES,
                           reinterpret_cast<WPARAM>(file_manager_drop(
                               {L"C:\\Música de teste\\vinheta.mp3", L"D:\\b.wav"})),
                           0));
  window.after(10000, [&] { window.close(); });  // a drop that never came
  window.run();
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], (std::vector<std::string>{"C:\\Música de teste\\vinheta.mp3", "D:\\b.wav"}));
}

// What the strip shows, read back from its window: the frame, the bars and
// the shading outside the cut, right after set_cut with no event handled in
// between, and across the whole of a wider strip after a resize. The
// background is never erased before a paint, which would flash the dialog
// colour on each slider move.
TEST_F(Win32BackendTest, TheStripPaintsTheCutAtOnceAndAllOfItAfterAResize) {
  frame.set_column_weight(0, 1);
  Waveform& strip =
      frame.add_waveform({.row = 0, .column = 0, .align = Align::stretch}, 72, [](double, bool) {});
  window.set_size({600, 200});
  HWND hwnd = show();
  HWND handle = child_of_class(hwnd, L"QuillmereWaveform");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(handle, GWL_STYLE) & WS_TABSTOP, 0);

  // Half of full scale throughout: the bars fill the middle half.
  strip.set_envelope(std::vector<WaveColumn>(100, {-0.5f, 0.5f}), 10.0);
  struct Look {
    double share;  // across the strip's inner width
    bool in_bar;   // the middle row, else the second row inside the frame
    std::uint32_t colour;
  };
  const auto check = [&](const char* when, const std::vector<Look>& looks) {
    SCOPED_TRACE(when);
    RECT client{};
    GetClientRect(handle, &client);
    EXPECT_EQ(client.right - 2, strip.width());
    HDC dc = GetDC(handle);
    EXPECT_EQ(GetPixel(dc, 0, 0), colour_ref(kStripBorder));
    EXPECT_EQ(GetPixel(dc, client.right - 1, client.bottom - 1), colour_ref(kStripBorder));
    for (const Look& look : looks) {
      const int x = 1 + static_cast<int>(look.share * strip.width());
      const int y = look.in_bar ? client.bottom / 2 : 2;
      EXPECT_EQ(GetPixel(dc, x, y), colour_ref(look.colour))
          << "at " << look.share << (look.in_bar ? " in the bar" : " above it");
    }
    ReleaseDC(handle, dc);
  };

  strip.set_cut(5.0, 10.0);
  check("the second half cut", {{0.25, true, kWaveOutside},
                                {0.25, false, kStripOutside},
                                {0.75, true, kWaveInside},
                                {0.75, false, kStripInside}});
  strip.set_cut(0.0, 5.0);
  check("the first half cut", {{0.25, true, kWaveInside},
                               {0.25, false, kStripInside},
                               {0.75, true, kWaveOutside},
                               {0.75, false, kStripOutside}});
  // 45 % of the wider strip lies past the middle of the narrower one: that
  // pixel turns from outside to inside the cut only if the old picture is
  // painted over.
  window.set_size({900, 200});
  testing::process_events();
  check("resized", {{0.45, true, kWaveInside},
                    {0.45, false, kStripInside},
                    {0.55, true, kWaveOutside},
                    {0.98, false, kStripOutside}});

  HDC screen = GetDC(handle);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
  HGDIOBJ old = SelectObject(memory, bitmap);
  SetPixel(memory, 1, 1, RGB(255, 0, 255));
  EXPECT_NE(SendMessageW(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0), 0);
  EXPECT_EQ(GetPixel(memory, 1, 1), RGB(255, 0, 255));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(handle, screen);
}

// A slider over the strip in one column, as in the window: each time shows
// on the strip right below the centre of the trackbar's thumb at that time
// (the edge of the shading, read from the painted pixels, against the
// thumb's rectangle as the trackbar reports it), and a press there points
// at it; at the system's DPI (96) and on a monitor of 150 % (144 dpi), where
// the trackbar is taller and the strip wider.
TEST_F(Win32BackendTest, TheStripsTimeRunsRightBelowTheThumb) {
  SliderOverStrip form(window, frame);
  ObservableNumber& value = form.value;
  Waveform& strip = form.strip;
  HWND hwnd = show();
  HWND trackbar = child_of_class(hwnd, TRACKBAR_CLASSW);
  HWND painted = child_of_class(hwnd, L"QuillmereWaveform");
  ASSERT_NE(trackbar, nullptr);
  ASSERT_NE(painted, nullptr);
  strip.set_envelope({}, 100.0);

  const auto thumb_centre = [&] {
    RECT thumb{};
    SendMessageW(trackbar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    POINT left{thumb.left, 0};
    MapWindowPoints(trackbar, painted, &left, 1);
    return left.x + (thumb.right - thumb.left - 1) / 2.0;
  };
  const auto first_inside_column = [&]() -> std::optional<int> {
    RECT client{};
    GetClientRect(painted, &client);
    HDC dc = GetDC(painted);
    std::optional<int> found;
    for (int x = 0; x < client.right && !found; ++x) {
      if (GetPixel(dc, x, 2) == colour_ref(kStripInside)) found = x;
    }
    ReleaseDC(painted, dc);
    return found;
  };
  const auto check = [&](const std::string& when) {
    SCOPED_TRACE(when);
    value.set(0.0);
    // The thumb's centre stands in from the strip's edge by some pixels.
    ASSERT_GT(thumb_centre(), 4.0);
    form.expect_times_line_up(thumb_centre, [&]() -> std::optional<double> {
      const std::optional<int> column = first_inside_column();
      if (!column) return std::nullopt;
      return *column;
    });
  };
  // The system's DPI, 96 unless the prefix or the machine says otherwise.
  const UINT dpi = GetDpiForWindow(hwnd);
  check("at " + std::to_string(dpi) + " dpi");

  const LONG height_before = rect_in_client(trackbar).bottom - rect_in_client(trackbar).top;
  const UINT new_dpi = dpi * 3 / 2;
  RECT suggested{10, 20, 10 + 1050, 20 + 390};
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(new_dpi, new_dpi),
               reinterpret_cast<LPARAM>(&suggested));
  testing::process_events();
  const LONG height_after = rect_in_client(trackbar).bottom - rect_in_client(trackbar).top;
  EXPECT_GE(height_after * 10, height_before * 14);
  check("moved to " + std::to_string(new_dpi) + " dpi");
}

// A drag that leaves the strip goes on reporting, as the strip holds the
// mouse from the press to the release; a window that takes the mouse
// meanwhile (a message box, a menu) ends the drag.
TEST_F(Win32BackendTest, TheStripHoldsTheMouseFromPressToRelease) {
  frame.set_column_weight(0, 1);
  std::vector<bool> reports;
  Waveform& strip = frame.add_waveform({.row = 0, .column = 0, .align = Align::stretch}, 72,
                                       [&](double, bool pressed) { reports.push_back(pressed); });
  window.set_size({600, 200});
  HWND hwnd = show();
  HWND handle = child_of_class(hwnd, L"QuillmereWaveform");
  strip.set_envelope({}, 60.0);

  testing::press(strip, 10);
  EXPECT_EQ(GetCapture(), handle);
  testing::drag(strip, -50);
  testing::release(strip);
  EXPECT_EQ(GetCapture(), nullptr);

  testing::press(strip, 10);
  SetCapture(hwnd);
  testing::drag(strip, 20);
  ReleaseCapture();
  EXPECT_EQ(reports, (std::vector<bool>{true, false, true}));
}

// A screen reader's view of each control: the names the kit was given
// (where the system's own view has none, or the wrong one), the slider's
// value as its text rather than the trackbar's position, the strip a
// picture described by its cut; buttons keep their own texts. A new text
// of the slider is announced and read at once.
TEST_F(Win32BackendTest, AScreenReaderHearsNamesValuesAndDescriptions) {
  // As a reader does, in the thread that asks.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  NamedControls named(frame, "C:\\clip.mp3", false);
  ObservableText& start_text = named.start_text;
  HWND hwnd = show();

  struct Expected {
    const wchar_t* window_class;
    long role;  // 0: not checked (the system's own view, which wine's lacks)
    const char* name;
    const char* value;  // nullptr: not checked
  };
  const Expected expected[] = {
      {L"Edit", ROLE_SYSTEM_TEXT, "Arquivo MP3", "C:\\clip.mp3"},
      {TRACKBAR_CLASSW, ROLE_SYSTEM_SLIDER, "Início", "00:11"},
      {L"ComboBox", ROLE_SYSTEM_COMBOBOX, "Formato", nullptr},
      {PROGRESS_CLASSW, ROLE_SYSTEM_PROGRESSBAR, "Progresso", nullptr},
      {L"QuillmereWaveform", ROLE_SYSTEM_GRAPHIC, "Forma de onda", nullptr},
      {L"Button", 0, "Converter", nullptr},
  };
  for (const Expected& e : expected) {
    HWND control = child_of_class(hwnd, e.window_class);
    ASSERT_NE(control, nullptr) << e.name;
    const Heard heard = hear(control);
    if (e.role != 0) {
      EXPECT_EQ(heard.role, e.role) << e.name;
    }
    EXPECT_EQ(heard.name, e.name);
    if (e.value) {
      EXPECT_EQ(heard.value, e.value) << e.name;
    }
  }
  EXPECT_EQ(hear(child_of_class(hwnd, L"QuillmereWaveform")).description,
            "corte de 00:11 a 01:11 de 01:23");

  HWND trackbar = child_of_class(hwnd, TRACKBAR_CLASSW);
  std::vector<std::pair<HWND, LONG>> changes;
  value_changes = &changes;
  HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, on_value_change,
                      GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  start_text.set("00:42");
  const bool told = test::pump_until(
      [&] {
        return std::find(changes.begin(), changes.end(),
                         std::make_pair(trackbar, static_cast<LONG>(OBJID_CLIENT))) !=
               changes.end();
      },
      10000);
  UnhookWinEvent(hook);
  value_changes = nullptr;
  EXPECT_TRUE(told);
  EXPECT_EQ(hear(trackbar).value, "00:42");
  if (SUCCEEDED(com)) CoUninitialize();
}

TEST_F(Win32BackendTest, TimersAndPostsStopWithTheWindow) {
  int ran = 0;
  window.after(1, [&] { ++ran; });
  window.close();
  EXPECT_EQ(top(), nullptr);
  window.post([&] { ++ran; });
  Sleep(20);
  testing::process_events();
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace quillmere::gui
