// What every control of the Qt backend keeps: its widget, which it owns, and
// per kind (one file each) the handlers and values the widget is bound to.
#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/widgets.h"

namespace quillmere::gui {

struct Control::Native {
  explicit Native(QWidget* w) : widget(w) {}
  virtual ~Native() { delete widget.data(); }
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  // Null once Qt has deleted the widget with its parent.
  QPointer<QWidget> widget;
};

// The property by which a widget leads back to its control (tab_order).
inline constexpr char kControlProperty[] = "quillmere_control";

Control* control_of(const QWidget& widget);

// The window has the keyboard again: a control that came back meanwhile
// takes the focus it lost (control.cpp).
void return_focus_on_activation();

// The kinds' constructors are protected: the backend makes them through a
// local subclass.
template <typename Kind>
std::unique_ptr<Kind> make_control(std::unique_ptr<Control::Native> native) {
  struct Made final : Kind {
    explicit Made(std::unique_ptr<Control::Native> n) : Kind(std::move(n)) {}
  };
  QWidget* widget = native->widget;
  auto made = std::make_unique<Made>(std::move(native));
  widget->setProperty(kControlProperty,
                      QVariant::fromValue(static_cast<void*>(static_cast<Control*>(made.get()))));
  return made;
}

}  // namespace quillmere::gui
