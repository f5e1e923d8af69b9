// The waveform strip: a window class of our own painting the shared picture
// (waveform_picture.h) with GDI. A one-pixel frame surrounds the picture;
// the picture, and the pointer's mapping to seconds, cover what lies inside
// the frame, so width() and the x of a test's press and drag
// (testing/driving.h) count from the inner edge: x 0 is the first column
// inside the frame, width() - 1 the last. Aligned with a slider, the
// sound's time runs between the columns below its thumb's centre at either
// end of the track, which the trackbar itself reports (its channel and its
// thumb), so the two agree at any DPI.
// https://learn.microsoft.com/windows/win32/controls/tbm-getchannelrect
// https://learn.microsoft.com/windows/win32/controls/tbm-getthumbrect
//
// Every paint draws the whole strip into a memory bitmap and copies it out
// in one BitBlt, and the background is never erased first
// (WM_ERASEBKGND answers that it is done): a resize or a slider move shows
// no blank frame in between.
// https://learn.microsoft.com/windows/win32/gdi/wm-paint
// https://learn.microsoft.com/windows/win32/winmsg/wm-erasebkgnd
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gui/testing/driving.h"
#include "gui/win32/kit.h"
#include "platform/error.h"

#include <oleacc.h>

// After windows.h, whose LOWORD and HIWORD it uses.
#include <windowsx.h>

namespace quillmere::gui {

namespace {

const wchar_t* const kStripClass = L"QuillmereWaveform";

// The frame's width on each side, in device pixels at any DPI: a hairline.
constexpr int kFrame = 1;

COLORREF colour(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Fills with the DC's own brush, whose colour is set per call: no brush is
// made or deleted per rectangle.
void fill(HDC dc, int x, int y, int width, int height, std::uint32_t rgb) {
  if (width <= 0 || height <= 0) return;
  SetDCBrushColor(dc, colour(rgb));
  PatBlt(dc, x, y, width, height, PATCOPY);
}

LRESULT CALLBACK strip_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

void register_strip_class() {
  static ATOM atom = 0;
  if (atom != 0) return;
  WNDCLASSEXW strip_class{};
  strip_class.cbSize = sizeof(strip_class);
  // A new width or height changes the whole picture, not only the area
  // uncovered.
  strip_class.style = CS_HREDRAW | CS_VREDRAW;
  strip_class.lpfnWndProc = strip_proc;
  strip_class.hInstance = GetModuleHandleW(nullptr);
  strip_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // No background brush: the paint covers every pixel.
  strip_class.hbrBackground = nullptr;
  strip_class.lpszClassName = kStripClass;
  atom = RegisterClassExW(&strip_class);
  if (atom == 0) {
    throw Error("Não foi possível criar um controle da janela (código " +
                std::to_string(GetLastError()) + ").");
  }
}

class WaveformNative final : public Control::Native {
 public:
  WaveformNative(Window::Native& owner_window, int height96,
                 std::function<void(double, bool)> command)
      : Native(owner_window), height96_(height96), command_(std::move(command)) {
    register_strip_class();
    // No WS_TABSTOP: the strip is read with the mouse only.
    create(kStripClass, L"", 0);
    // Messages before this one (creation, the font) need nothing of ours.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // A picture to a screen reader, read by its name and description.
    accessible().role = ROLE_SYSTEM_GRAPHIC;
  }

  ~WaveformNative() override {
    if (hwnd != nullptr) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  }

  Size natural_size() const override {
    const UINT dpi = window.dpi;
    // A small width, which the cell stretches; the height as asked.
    return {win32::scale(100, dpi), win32::scale(height96_, dpi)};
  }

  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(hwnd, &paint);
        if (dc != nullptr) draw(dc);
        EndPaint(hwnd, &paint);
        return 0;
      }
      // Drawn into a DC the caller hands over (PrintWindow, animations).
      // https://learn.microsoft.com/windows/win32/gdi/wm-printclient
      case WM_PRINTCLIENT:
        draw(reinterpret_cast<HDC>(wparam));
        return 0;
      // https://learn.microsoft.com/windows/win32/inputdev/wm-lbuttondown
      case WM_LBUTTONDOWN:
        if (!is_enabled() || !(seconds_ > 0)) return 0;
        SetCapture(hwnd);
        dragging_ = true;
        report(GET_X_LPARAM(lparam), true);
        return 0;
      case WM_MOUSEMOVE:
        if (dragging_ && (wparam & MK_LBUTTON) != 0 && is_enabled()) {
          report(GET_X_LPARAM(lparam), false);
        }
        return 0;
      case WM_LBUTTONUP:
        end_drag();
        return 0;
      // Another window took the mouse (a dialog, Alt+Tab, a disabling that
      // cancels the mode): the drag is over, without a report.
      // https://learn.microsoft.com/windows/win32/inputdev/wm-capturechanged
      case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lparam) != hwnd) dragging_ = false;
        return 0;
      default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
  }

  // The pixels the picture spans, inside the frame.
  Size inner_size() const {
    RECT client{};
    if (hwnd == nullptr || GetClientRect(hwnd, &client) == FALSE) return {};
    return {std::max(0, static_cast<int>(client.right) - 2 * kFrame),
            std::max(0, static_cast<int>(client.bottom) - 2 * kFrame)};
  }

  // Sends the strip the mouse message the system would, `x` counted from
  // the inner edge.
  void user_mouse(UINT message, int x) {
    if (!alive()) return;
    const int client_x = x + kFrame;
    const int client_y = kFrame + inner_size().height / 2;
    const auto lparam = MAKELPARAM(static_cast<WORD>(static_cast<short>(client_x)),
                                   static_cast<WORD>(static_cast<short>(client_y)));
    send(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, lparam);
  }

  void set_envelope(std::vector<WaveColumn> columns, double seconds) {
    columns_ = std::move(columns);
    seconds_ = seconds;
    if (!(seconds_ > 0)) end_drag();
    redraw();
  }

  void align_with(HWND slider) {
    slider_ = slider;
    redraw();
  }

  // Where the sound's time runs across the picture. The trackbar's thumb
  // moves inside its channel: its left edge from the channel's left to a
  // thumb's width before the channel's right.
  TimeAxis axis() const {
    const int width = inner_size().width;
    if (slider_ == nullptr || hwnd == nullptr || IsWindow(slider_) == FALSE) {
      return whole_width_axis(width);
    }
    RECT channel{};
    RECT thumb{};
    SendMessageW(slider_, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    SendMessageW(slider_, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    const LONG thumb_width = thumb.right - thumb.left;
    POINT lefts[2] = {{channel.left, 0}, {channel.right - thumb_width, 0}};
    MapWindowPoints(slider_, hwnd, lefts, 2);
    const double to_centre = (thumb_width - 1) / 2.0 - kFrame;
    return fitted_axis({lefts[0].x + to_centre, lefts[1].x + to_centre}, width);
  }

  void set_cut(double start, double end) {
    if (start == cut_start_ && end == cut_end_) return;
    cut_start_ = start;
    cut_end_ = end;
    redraw();
  }

  const std::vector<WaveColumn>& columns() const { return columns_; }
  double seconds() const { return seconds_; }
  double cut_start() const { return cut_start_; }
  double cut_end() const { return cut_end_; }

 private:
  void report(int client_x, bool pressed) {
    if (!command_) return;
    const double at = seconds_at_pixel(client_x - kFrame, axis(), seconds_);
    run_guarded([&] { command_(at, pressed); });
  }

  void end_drag() {
    dragging_ = false;
    if (hwnd != nullptr && GetCapture() == hwnd) ReleaseCapture();
  }

  // Now, not at the loop's next pass: a slider's move shows on the strip
  // in the same frame.
  void redraw() {
    if (!alive()) return;
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
  }

  void draw(HDC target) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int width = client.right;
    const int height = client.bottom;
    if (width <= 0 || height <= 0) return;
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, width, height);
    if (dc == nullptr || bitmap == nullptr) {
      if (bitmap != nullptr) DeleteObject(bitmap);
      if (dc != nullptr) DeleteDC(dc);
      return;
    }
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(DC_BRUSH));

    // The frame, as four sides.
    fill(dc, 0, 0, width, kFrame, kStripBorder);
    fill(dc, 0, height - kFrame, width, kFrame, kStripBorder);
    fill(dc, 0, kFrame, kFrame, height - 2 * kFrame, kStripBorder);
    fill(dc, width - kFrame, kFrame, kFrame, height - 2 * kFrame, kStripBorder);

    const int inner_width = width - 2 * kFrame;
    const int inner_height = height - 2 * kFrame;
    const std::vector<StripColumn> picture = strip_picture({.columns = columns_,
                                                            .seconds = seconds_,
                                                            .cut_start = cut_start_,
                                                            .cut_end = cut_end_,
                                                            .width = inner_width,
                                                            .height = inner_height,
                                                            .axis = axis()});
    // The background in runs of one shade; then the bars, a run of equal
    // neighbours as one rectangle.
    for (int x = 0; x < inner_width;) {
      const bool inside = picture[static_cast<std::size_t>(x)].inside;
      int end = x + 1;
      while (end < inner_width && picture[static_cast<std::size_t>(end)].inside == inside) ++end;
      fill(dc, kFrame + x, kFrame, end - x, inner_height, inside ? kStripInside : kStripOutside);
      x = end;
    }
    for (int x = 0; x < inner_width;) {
      const StripColumn& first = picture[static_cast<std::size_t>(x)];
      int end = x + 1;
      while (end < inner_width) {
        const StripColumn& next = picture[static_cast<std::size_t>(end)];
        if (next.top != first.top || next.bottom != first.bottom || next.inside != first.inside ||
            next.sound != first.sound) {
          break;
        }
        ++end;
      }
      if (first.sound) {
        fill(dc, kFrame + x, kFrame + first.top, end - x, first.bottom - first.top + 1,
             first.inside ? kWaveInside : kWaveOutside);
      }
      x = end;
    }

    BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }

  int height96_;
  HWND slider_ = nullptr;  // the trackbar whose track the time follows
  std::function<void(double, bool)> command_;
  std::vector<WaveColumn> columns_;
  double seconds_ = 0;
  double cut_start_ = 0;
  double cut_end_ = 0;
  bool dragging_ = false;
};

LRESULT CALLBACK strip_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* native = reinterpret_cast<WaveformNative*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (native == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return native->handle(message, wparam, lparam);
}

WaveformNative& strip_of(const Waveform& strip) {
  return static_cast<WaveformNative&>(strip.native());
}

}  // namespace

Waveform& Frame::add_waveform(const Cell& cell, int height,
                              std::function<void(double seconds, bool pressed)> command) {
  return native_->adopt<Waveform>(
      cell, std::make_unique<WaveformNative>(native_->window, height, std::move(command)));
}

void Waveform::set_envelope(std::vector<WaveColumn> columns, double seconds) {
  strip_of(*this).set_envelope(std::move(columns), seconds);
}

void Waveform::set_cut(double start, double end) {
  strip_of(*this).set_cut(start, end);
}

std::size_t Waveform::columns() const {
  return strip_of(*this).columns().size();
}

double Waveform::seconds() const {
  return strip_of(*this).seconds();
}

double Waveform::cut_start() const {
  return strip_of(*this).cut_start();
}

double Waveform::cut_end() const {
  return strip_of(*this).cut_end();
}

int Waveform::width() const {
  return strip_of(*this).inner_size().width;
}

void Waveform::align_with(const Slider& slider) {
  strip_of(*this).align_with(slider.native().hwnd);
}

int Waveform::x_of(double at) const {
  const WaveformNative& strip = strip_of(*this);
  return pixel_of_seconds(at, strip.axis(), strip.seconds());
}

void testing::press(Waveform& strip, int x) {
  strip_of(strip).user_mouse(WM_LBUTTONDOWN, x);
}

void testing::drag(Waveform& strip, int x) {
  strip_of(strip).user_mouse(WM_MOUSEMOVE, x);
}

void testing::release(Waveform& strip) {
  strip_of(strip).user_mouse(WM_LBUTTONUP, 0);
}

}  // namespace quillmere::gui
