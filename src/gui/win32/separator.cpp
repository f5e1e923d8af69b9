// A horizontal rule between groups of rows: an etched "Static" line.
#include "gui/win32/kit.h"

namespace quillmere::gui {

namespace {

class SeparatorNative final : public Control::Native {
 public:
  explicit SeparatorNative(Window::Native& owner_window) : Native(owner_window) {
    create(WC_STATICW, L"", SS_ETCHEDHORZ);
  }

  // Only its height: a separator takes the width its cell gives it.
  Size natural_size() const override { return {0, 2}; }
};

}  // namespace

void Frame::add_separator(const Cell& cell) {
  native_->adopt<Control>(cell, std::make_unique<SeparatorNative>(native_->window));
}

}  // namespace quillmere::gui
