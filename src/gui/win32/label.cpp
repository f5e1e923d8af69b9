// Labels: "Static" controls, fixed or bound to an observable text. A label
// whose text changes may need a wider cell, so it lays the window out again.
#include <algorithm>
#include <mutex>

#include "gui/win32/kit.h"

namespace quillmere::gui {

namespace {

class LabelNative final : public Control::Native {
 public:
  LabelNative(Window::Native& owner_window, const std::string& text, int width_chars)
      : Native(owner_window), width_chars_(width_chars) {
    // No word wrap and no '&' mnemonics: the text shows as written, and a
    // fixed-width label clips rather than growing a second line.
    create(WC_STATICW, win32::wide(text), SS_LEFTNOWORDWRAP | SS_NOPREFIX);
    // A reader reads a label by its text, and hears it again when it
    // changes ("Duração: 01:23" once the length is known).
    win32::AccessibleTexts& texts = accessible();
    std::lock_guard lock(texts.mutex);
    texts.name = win32::wide(text);
  }

  Size natural_size() const override {
    const win32::FontMetrics& metrics = window.metrics;
    Size size = win32::text_size(window.hwnd, window.font, win32::window_text(hwnd));
    size.height = std::max(size.height, metrics.line_height);
    if (width_chars_ > 0) size.width = width_chars_ * metrics.average_width;
    return size;
  }

  void show(const std::string& text) {
    if (!alive()) return;
    const std::wstring wide_text = win32::wide(text);
    if (wide_text == win32::window_text(hwnd)) return;
    const Size before = natural_size();
    SetWindowTextW(hwnd, wide_text.c_str());
    {
      win32::AccessibleTexts& texts = accessible();
      std::lock_guard lock(texts.mutex);
      texts.name = wide_text;
    }
    announce(EVENT_OBJECT_NAMECHANGE);
    if (natural_size() != before) window.relayout();
  }

 private:
  int width_chars_;
};

}  // namespace

Label& Frame::add_label(const Cell& cell, const std::string& text) {
  return native_->adopt<Label>(cell, std::make_unique<LabelNative>(native_->window, text, 0));
}

Label& Frame::add_label(const Cell& cell, ObservableText& value, int width_chars) {
  auto made = std::make_unique<LabelNative>(native_->window, value.get(), width_chars);
  LabelNative& native = *made;
  Label& label = native_->adopt<Label>(cell, std::move(made));
  value.bind([&native, token = native.token()](const std::string& text) {
    if (!token.expired()) native.show(text);
  });
  return label;
}

std::string Label::text() const {
  return win32::narrow(win32::window_text(native().hwnd));
}

}  // namespace quillmere::gui
