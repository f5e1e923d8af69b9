#include "gui/qt/control_native.h"

namespace quillmere::gui {

Control::Control(std::unique_ptr<Native> native) : native_(std::move(native)) {}

Control::~Control() = default;

void Control::set_enabled(bool enabled) {
  native_->widget->setEnabled(enabled);
}

bool Control::enabled() const {
  return native_->widget->isEnabled();
}

Control* control_of(const QWidget& widget) {
  return static_cast<Control*>(widget.property(kControlProperty).value<void*>());
}

}  // namespace quillmere::gui
