// Push buttons: BN_CLICKED runs the command.
#include <algorithm>

#include "gui/testing/driving.h"
#include "gui/win32/kit.h"

namespace quillmere::gui {

namespace {

class ButtonNative final : public Control::Native {
 public:
  ButtonNative(Window::Native& owner_window, const std::string& text, std::function<void()> command)
      : Native(owner_window), command_(std::move(command)) {
    create(WC_BUTTONW, win32::wide(text), WS_TABSTOP | BS_PUSHBUTTON);
    // Read by its text; the kit's view gives its role and its press.
    accessible();
  }

  Size natural_size() const override {
    const win32::FontMetrics& metrics = window.metrics;
    const UINT dpi = window.dpi;
    const Size text = win32::text_size(window.hwnd, window.font, win32::window_text(hwnd));
    // At least the standard 75 x 23 pixels at 96 dpi (50 x 14 dialog
    // units); a longer text keeps a margin on each side.
    // https://learn.microsoft.com/windows/win32/uxguide/ctrl-command-buttons
    const int width = std::max(win32::scale(75, dpi), text.width + 2 * win32::scale(10, dpi));
    const int height = std::max(win32::scale(23, dpi), metrics.line_height + win32::scale(7, dpi));
    return {width, height};
  }

  void on_command(WORD code) override {
    // https://learn.microsoft.com/windows/win32/controls/bn-clicked
    if (code == BN_CLICKED && command_) run_guarded(command_);
  }

  void user_press() {
    if (!alive() || !is_enabled()) return;
    // The notification a click sends; BM_CLICK would also take the focus and
    // the mouse capture, which a test of the window does not want.
    notify_parent(WM_COMMAND, BN_CLICKED);
  }

 private:
  std::function<void()> command_;
};

}  // namespace

Button& Frame::add_button(const Cell& cell, const std::string& text,
                          std::function<void()> command) {
  return native_->adopt<Button>(
      cell, std::make_unique<ButtonNative>(native_->window, text, std::move(command)));
}

std::string Button::text() const {
  return win32::narrow(win32::window_text(native().hwnd));
}

void testing::press(Button& button) {
  static_cast<ButtonNative&>(button.native()).user_press();
}

}  // namespace quillmere::gui
