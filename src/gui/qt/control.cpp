#include <QPointer>

#include "gui/qt/control_native.h"

namespace quillmere::gui {

namespace {

// The control that had the keyboard when it was disabled, and the widget
// Qt moved the keyboard on to; `back` once the control is enabled again
// while a box over the window has the keyboard. The program has one
// window; a control gone meanwhile leaves null pointers here.
struct FocusToReturn {
  QPointer<QWidget> left;
  QPointer<QWidget> landed;
  bool back = false;
};

FocusToReturn& focus_to_return() {
  static FocusToReturn kept;
  return kept;
}

void give_focus_back(FocusToReturn& kept) {
  QWidget* const widget = kept.left;
  if (widget != nullptr && widget->isEnabled()) {
    QWidget* const now = widget->window()->focusWidget();
    if (now == nullptr || now == kept.landed || now == widget)
      widget->setFocus(Qt::OtherFocusReason);
  }
  kept = {};
}

}  // namespace

Control::Control(std::unique_ptr<Native> native) : native_(std::move(native)) {}

Control::~Control() = default;

// A button disabled for the job it starts takes the keyboard with it: Qt
// moves the focus on to the next control that takes it. When the control
// comes back, and the user has not put the focus anywhere else meanwhile,
// the focus returns to it, so that the keyboard stays where the work is
// rather than a screen's length away. A control that comes back while a
// box has the keyboard gets it when the window has it again.
void Control::set_enabled(bool enabled) {
  QWidget* const widget = native_->widget;
  if (widget == nullptr) return;
  FocusToReturn& kept = focus_to_return();
  QWidget* const top = widget->window();
  const bool had_focus = top->focusWidget() == widget;
  widget->setEnabled(enabled);
  if (!enabled && had_focus) {
    // Passed on again (the window going busy after the button's own
    // refresh): the first control is still the one to return to.
    if (kept.left != nullptr && kept.landed == widget) {
      kept.landed = top->focusWidget();
    } else {
      kept = {widget, top->focusWidget(), false};
    }
  } else if (enabled && kept.left == widget) {
    if (top->isActiveWindow()) {
      give_focus_back(kept);
    } else {
      kept.back = true;
    }
  } else if (!enabled && kept.left == widget) {
    kept.back = false;
  }
}

void return_focus_on_activation() {
  FocusToReturn& kept = focus_to_return();
  if (kept.back) give_focus_back(kept);
}

bool Control::enabled() const {
  return native_->widget->isEnabled();
}

void Control::set_visible(bool visible) {
  native_->widget->setVisible(visible);
}

Control* control_of(const QWidget& widget) {
  return static_cast<Control*>(widget.property(kControlProperty).value<void*>());
}

}  // namespace quillmere::gui
