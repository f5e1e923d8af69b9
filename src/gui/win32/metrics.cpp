// DPI, the message font and text extents. The per-DPI functions exist from
// Windows 10 1607 on; the manifest still names Windows 7, so they are looked
// up at run time and the older calls stand in for them.
#include <algorithm>

#include "gui/win32/kit.h"
#include "platform/text.h"

namespace quillmere::gui::win32 {

namespace {

template <class F>
F user32_function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  // GetProcAddress returns a generic function pointer; the cast through
  // void* names the real type, as its documentation asks.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
using SystemParametersInfoForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

UINT screen_dpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// A screen-compatible DC with `font` selected, for measuring. One memory DC
// serves every measurement of the thread: a window's own DC (GetDC) was
// fetched and released for each text, and laying the window out measures
// every caption several times.
class MeasuringDc {
 public:
  MeasuringDc(HWND /*hwnd*/, HFONT font) : dc_(shared_dc()) {
    if (dc_ != nullptr && font != nullptr) old_ = SelectObject(dc_, font);
  }
  ~MeasuringDc() {
    if (dc_ != nullptr && old_ != nullptr) SelectObject(dc_, old_);
  }
  MeasuringDc(const MeasuringDc&) = delete;
  MeasuringDc& operator=(const MeasuringDc&) = delete;
  HDC get() const { return dc_; }

 private:
  // Lives as long as the thread; the system frees it with the process.
  static HDC shared_dc() {
    thread_local const HDC dc = CreateCompatibleDC(nullptr);
    return dc;
  }

  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

}  // namespace

std::wstring wide(std::string_view utf8) {
  return platform::to_wide(utf8);
}

std::string narrow(std::wstring_view text) {
  return platform::from_wide(text);
}

std::wstring window_text(HWND hwnd) {
  if (hwnd == nullptr) return {};
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

UINT window_dpi(HWND hwnd) {
  static const auto get_dpi = user32_function<GetDpiForWindowFn>("GetDpiForWindow");
  if (get_dpi != nullptr && hwnd != nullptr) {
    const UINT dpi = get_dpi(hwnd);
    if (dpi > 0) return dpi;
  }
  return screen_dpi();
}

int scale(int pixels96, UINT dpi) {
  return MulDiv(pixels96, static_cast<int>(dpi), 96);
}

int system_metric(int index, UINT dpi) {
  static const auto for_dpi = user32_function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
  if (for_dpi != nullptr) return for_dpi(index, dpi);
  return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(screen_dpi()));
}

HFONT create_message_font(UINT dpi) {
  static const auto for_dpi =
      user32_function<SystemParametersInfoForDpiFn>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  LOGFONTW font{};
  if (for_dpi != nullptr &&
      for_dpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi) != FALSE) {
    font = metrics.lfMessageFont;
  } else if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) !=
             FALSE) {
    // The system's DPI is what the old call scales for.
    font = metrics.lfMessageFont;
    font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(screen_dpi()));
  } else {
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  }
  return CreateFontIndirectW(&font);
}

Size outer_size(Size client, HWND hwnd, UINT dpi) {
  static const auto adjust_for_dpi =
      user32_function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  RECT rect{0, 0, client.width, client.height};
  if (adjust_for_dpi != nullptr) {
    adjust_for_dpi(&rect, style, FALSE, ex_style, dpi);
  } else {
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

FontMetrics measure_font(HWND hwnd, HFONT font) {
  MeasuringDc dc(hwnd, font);
  FontMetrics result{16, 7};
  if (dc.get() == nullptr) return result;
  TEXTMETRICW tm{};
  if (GetTextMetricsW(dc.get(), &tm) != FALSE) {
    result.line_height = tm.tmHeight;
    result.average_width = tm.tmAveCharWidth;
  }
  // The average over the alphabet, as Windows measures dialog base units:
  // https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-getdialogbaseunits
  static const wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE extent{};
  if (GetTextExtentPoint32W(dc.get(), kAlphabet, 52, &extent) != FALSE && extent.cx > 0) {
    result.average_width = (extent.cx / 26 + 1) / 2;
  }
  return result;
}

Size text_size(HWND hwnd, HFONT font, const std::wstring& text) {
  MeasuringDc dc(hwnd, font);
  if (dc.get() == nullptr || text.empty()) return {};
  RECT rect{0, 0, 0, 0};
  DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &rect,
            DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | DT_LEFT);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace quillmere::gui::win32
