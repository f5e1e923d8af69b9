// A check box: a QCheckBox whose every change of state writes into the bound
// flag: a click, the space bar, and a screen reader's toggle, which changes
// the state without a click. Code's own changes come through the flag and
// find it already holding the state.
// https://doc.qt.io/qt-6/qabstractbutton.html#toggled
#include <QCheckBox>
#include <QPointer>

#include "gui/qt/control_native.h"
#include "gui/qt/frame_native.h"
#include "gui/testing/driving.h"

namespace quillmere::gui {

namespace {

struct CheckBoxNative final : Control::Native {
  CheckBoxNative(QCheckBox* b, ObservableFlag& bound) : Native(b), box(b), value(bound) {}

  QCheckBox* box;
  ObservableFlag& value;
  std::size_t key = 0;
};

CheckBoxNative& native_of(const CheckBox& box) {
  return static_cast<CheckBoxNative&>(box.native());
}

}  // namespace

CheckBox& Frame::add_check_box(const Cell& cell, const std::string& text, ObservableFlag& value) {
  auto* box = new QCheckBox(QString::fromStdString(text), native_->widget);
  auto native = std::make_unique<CheckBoxNative>(box, value);
  CheckBoxNative* self = native.get();
  box->setChecked(value.get());
  self->key = value.bind([guard = QPointer<QCheckBox>(box)](const bool& on) {
    if (guard) guard->setChecked(on);
  });
  QObject::connect(box, &QCheckBox::toggled, box, [self](bool on) {
    if (on == self->value.get()) return;
    run_guarded([&] { self->value.set_from_widget(on, self->key); });
  });
  return native_->adopt<CheckBox>(cell, std::move(native));
}

std::string CheckBox::text() const {
  return native_of(*this).box->text().toStdString();
}

bool CheckBox::checked() const {
  return native_of(*this).box->isChecked();
}

// QAbstractButton::click does nothing on a disabled box, as a real click.
void testing::toggle(CheckBox& box) {
  native_of(box).box->click();
}

}  // namespace quillmere::gui
