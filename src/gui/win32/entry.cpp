// One-line entries: "Edit" controls bound to an observable text. The user's
// typing (EN_CHANGE) writes into the value; a value written by code replaces
// the text without echoing back.
#include <algorithm>

#include "gui/testing/driving.h"
#include "gui/win32/kit.h"

namespace quillmere::gui {

namespace {

// Wide enough for a short file name before the column's weight adds more.
constexpr int kEntryChars = 20;

class EntryNative final : public Control::Native {
 public:
  EntryNative(Window::Native& owner_window, ObservableText& value)
      : Native(owner_window), value_(value) {
    create(WC_EDITW, win32::wide(value.get()), WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL,
           WS_EX_CLIENTEDGE);
  }

  void bind() {
    key_ = value_.bind([this, token = token()](const std::string& text) {
      if (!token.expired()) show(text);
    });
  }

  Size natural_size() const override {
    const win32::FontMetrics& metrics = window.metrics;
    const UINT dpi = window.dpi;
    const int border = 2 * win32::system_metric(SM_CXEDGE, dpi) + win32::scale(4, dpi);
    // The height of a dialog's edit box: 14 dialog units, 23 pixels at 96
    // dpi with the system font.
    const int height = std::max(win32::scale(23, dpi), metrics.line_height + win32::scale(7, dpi));
    return {kEntryChars * metrics.average_width + border, height};
  }

  void on_command(WORD code) override {
    // https://learn.microsoft.com/windows/win32/controls/en-change
    if (code != EN_CHANGE || updating_) return;
    value_.set_from_widget(win32::narrow(win32::window_text(hwnd)), key_);
  }

  void show(const std::string& text) {
    if (!alive()) return;
    const std::wstring wide_text = win32::wide(text);
    if (wide_text == win32::window_text(hwnd)) return;
    // WM_SETTEXT sends EN_CHANGE too; that one is ours, not the user's.
    updating_ = true;
    SetWindowTextW(hwnd, wide_text.c_str());
    updating_ = false;
  }

  void user_type(const std::string& text) {
    if (!alive() || !is_enabled()) return;
    // What typing or pasting over the whole text does: EM_REPLACESEL is the
    // user's path and notifies EN_CHANGE.
    const std::wstring wide_text = win32::wide(text);
    send(EM_SETSEL, 0, -1);
    send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide_text.c_str()));
  }

 private:
  ObservableText& value_;
  std::size_t key_ = 0;
  bool updating_ = false;
};

}  // namespace

Entry& Frame::add_entry(const Cell& cell, ObservableText& value) {
  auto made = std::make_unique<EntryNative>(native_->window, value);
  EntryNative& native = *made;
  Entry& entry = native_->adopt<Entry>(cell, std::move(made));
  native.bind();
  return entry;
}

void testing::type(Entry& entry, const std::string& text) {
  static_cast<EntryNative&>(entry.native()).user_type(text);
}

}  // namespace quillmere::gui
