// A push button: QPushButton's clicked runs the command. Enter on a
// focused button presses it as the space bar does; QPushButton takes Enter
// only inside a dialog.
#include <QKeyEvent>
#include <QPushButton>

#include "gui/qt/control_native.h"
#include "gui/qt/frame_native.h"
#include "gui/testing/driving.h"

namespace quillmere::gui {

namespace {

QPushButton& button_of(const Button& button) {
  return static_cast<QPushButton&>(*button.native().widget);
}

class EnterPresses final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || key->modifiers() & ~Qt::KeypadModifier) return false;
    static_cast<QPushButton*>(watched)->click();
    return true;
  }
};

}  // namespace

Button& Frame::add_button(const Cell& cell, const std::string& text,
                          std::function<void()> command) {
  auto* button = new QPushButton(QString::fromStdString(text), native_->widget);
  button->installEventFilter(new EnterPresses(button));
  QObject::connect(button, &QPushButton::clicked, button,
                   [command = std::move(command)] { run_guarded(command); });
  return native_->adopt<Button>(cell, std::make_unique<Control::Native>(button));
}

std::string Button::text() const {
  return button_of(*this).text().toStdString();
}

// QAbstractButton::click does nothing on a disabled button, as a real click.
// https://doc.qt.io/qt-6/qabstractbutton.html#click
void testing::press(Button& button) {
  button_of(button).click();
}

}  // namespace quillmere::gui
