// A push button: QPushButton's clicked runs the command.
#include <QPushButton>

#include "platform/gui/qt/control_native.h"

namespace quillmere::gui {

namespace {

QPushButton& button_of(const Button& button) {
  return static_cast<QPushButton&>(*button.native().widget);
}

}  // namespace

std::unique_ptr<Button> make_button(QWidget* parent, const std::string& text,
                                    std::function<void()> command) {
  auto* button = new QPushButton(QString::fromStdString(text), parent);
  QObject::connect(button, &QPushButton::clicked, button,
                   [command = std::move(command)] { run_guarded(command); });
  return make_control<Button>(std::make_unique<Control::Native>(button));
}

std::string Button::text() const {
  return button_of(*this).text().toStdString();
}

// QAbstractButton::click does nothing on a disabled button, as a real click.
// https://doc.qt.io/qt-6/qabstractbutton.html#click
void Button::user_press() {
  button_of(*this).click();
}

}  // namespace quillmere::gui
