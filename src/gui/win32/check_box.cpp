// Check boxes: BS_AUTOCHECKBOX flips its own tick on a click or the space
// bar and then sends BN_CLICKED, on which the bound flag takes the new state.
// https://learn.microsoft.com/windows/win32/controls/button-styles
#include <algorithm>

#include "gui/testing/driving.h"
#include "gui/win32/kit.h"

namespace quillmere::gui {

namespace {

class CheckBoxNative final : public Control::Native {
 public:
  CheckBoxNative(Window::Native& owner_window, const std::string& text, ObservableFlag& bound)
      : Native(owner_window), value_(bound) {
    create(WC_BUTTONW, win32::wide(text), WS_TABSTOP | BS_AUTOCHECKBOX);
    show(bound.get());
    // Read by its text; the kit's view gives its role, its tick and its
    // press, which flips the tick as a click does.
    accessible();
  }

  Size natural_size() const override {
    const win32::FontMetrics& metrics = window.metrics;
    const UINT dpi = window.dpi;
    const Size text = win32::text_size(window.hwnd, window.font, win32::window_text(hwnd));
    // The box is 13 pixels square at 96 dpi, with 6 pixels to its text
    // (10 and 2 dialog units in the layout guidelines), and a little room
    // for the focus rectangle drawn around the text.
    // https://learn.microsoft.com/windows/win32/uxguide/vis-layout
    const int box = win32::scale(13, dpi);
    const int width = box + win32::scale(6, dpi) + text.width + win32::scale(2, dpi);
    const int height = std::max(box, metrics.line_height) + win32::scale(2, dpi);
    return {width, height};
  }

  void on_command(WORD code) override {
    // https://learn.microsoft.com/windows/win32/controls/bn-clicked
    if (code != BN_CLICKED) return;
    announce(EVENT_OBJECT_STATECHANGE);
    run_guarded([&] { value_.set_from_widget(checked(), key); });
  }

  bool checked() const { return alive() && send(BM_GETCHECK) == BST_CHECKED; }

  // A change of the tick is a change of the box's state to a reader.
  void show(bool on) {
    if (!alive() || checked() == on) return;
    send(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
    announce(EVENT_OBJECT_STATECHANGE);
  }

  void user_toggle() {
    if (!alive() || !is_enabled()) return;
    // What a click does: the tick flips, then the parent hears of it.
    send(BM_SETCHECK, checked() ? BST_UNCHECKED : BST_CHECKED);
    notify_parent(WM_COMMAND, BN_CLICKED);
  }

  std::size_t key = 0;

 private:
  ObservableFlag& value_;
};

CheckBoxNative& native_of(const CheckBox& box) {
  return static_cast<CheckBoxNative&>(box.native());
}

}  // namespace

CheckBox& Frame::add_check_box(const Cell& cell, const std::string& text, ObservableFlag& value) {
  auto made = std::make_unique<CheckBoxNative>(native_->window, text, value);
  CheckBoxNative& native = *made;
  CheckBox& box = native_->adopt<CheckBox>(cell, std::move(made));
  native.key = value.bind([&native, token = native.token()](const bool& on) {
    if (!token.expired()) native.show(on);
  });
  return box;
}

std::string CheckBox::text() const {
  return win32::narrow(win32::window_text(native().hwnd));
}

bool CheckBox::checked() const {
  return native_of(*this).checked();
}

void testing::toggle(CheckBox& box) {
  native_of(box).user_toggle();
}

}  // namespace quillmere::gui
