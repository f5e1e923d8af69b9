// A continuous slider of doubles over QSlider's integer positions
// (slider_scale.h). The bound value keeps the exact double code wrote; the
// slider shows the nearest position with its signals blocked, so that every
// valueChanged it emits comes from the user: a drag, a key, the wheel or a
// click on the groove. https://doc.qt.io/qt-6/qabstractslider.html
//
// A screen reader reads the slider through the kit's own view of it: the
// value in the slider's own units (seconds) rather than QSlider's positions,
// and as text the one App gives it, the time the label beside it shows.
// Qt 6.4 passes no value text to AT-SPI, and Orca 43 speaks the number, so
// the text is the slider's description as well, which Orca reads after the
// value when it meets the slider. While the slider has the focus, a move is
// told as the new time alone (reader_events.h): Qt's report of the number
// is held back, as Orca would speak the number before the time.
// https://doc.qt.io/qt-6/qaccessiblevalueinterface.html
//
// The arrow keys move by one whole unit (a second), so that each press
// changes the time shown; Page Up/Down, Home and End are QSlider's.
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <optional>

#include "gui/qt/accessible.h"
#include "gui/qt/control_native.h"
#include "gui/qt/frame_native.h"
#include "gui/qt/reader_events.h"
#include "gui/slider_scale.h"
#include "gui/testing/driving.h"

namespace quillmere::gui {

namespace {

struct SliderNative final : Control::Native {
  SliderNative(QSlider* s, ObservableNumber& bound, double low, double high,
               std::function<void(double)> on_move)
      : Native(s), slider(s), value(bound), from(low), to(high), command(std::move(on_move)) {}

  void show(double shown) {
    const QSignalBlocker block(slider);
    std::optional<ValueReportsHeld> told_as_time;
    if (tells_time()) told_as_time.emplace(*slider);
    // An empty range leaves nothing to drag.
    slider->setMaximum(from == to ? 0 : kSliderSteps);
    slider->setValue(slider_position(shown, from, to));
  }

  void user_moved(double moved) {
    run_guarded([&] {
      value.set_from_widget(moved, key);
      if (command) command(moved);
    });
  }

  void move(double to_value) {
    if (!slider->isEnabled()) return;
    const double moved = clamp_to_range(to_value, from, to);
    show(moved);
    user_moved(moved);
  }

  // A reader hears a move of the slider it stands on as the time the label
  // shows; any other change as Qt tells it.
  bool tells_time() const { return !value_text.isEmpty() && slider->hasFocus(); }

  QSlider* slider;
  ObservableNumber& value;
  std::size_t key = 0;
  double from;
  double to;
  std::function<void(double)> command;
  // What a screen reader reads as the value; empty: the number.
  QString value_text;
};

// The next whole unit up or down from the one `value` lies in, so that the
// time shown (whole seconds, cut off) changes with each press: from 2.4,
// up is 3 and down is 1; from 2, up is 3 and down is 1.
double whole_step(double value, bool up) {
  return std::floor(value) + (up ? 1.0 : -1.0);
}

class WholeSteps final : public QObject {
 public:
  WholeSteps(QSlider* slider, SliderNative& native) : QObject(slider), native_(native) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    switch (key->key()) {
      case Qt::Key_Right:
      case Qt::Key_Up:
        native_.move(whole_step(native_.value.get(), true));
        return true;
      case Qt::Key_Left:
      case Qt::Key_Down:
        native_.move(whole_step(native_.value.get(), false));
        return true;
      default:
        return false;
    }
  }

 private:
  SliderNative& native_;
};

SliderNative& native_of(const Slider& slider) {
  return static_cast<SliderNative&>(slider.native());
}

// The slider as a screen reader meets it. A value set by the reader is a
// move of the user's, as a key press would make it.
class SliderAccessible final : public QAccessibleWidget,
                               public QAccessibleValueInterface,
                               public KitView {
 public:
  explicit SliderAccessible(QWidget& widget) : QAccessibleWidget(&widget, QAccessible::Slider) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value && native() != nullptr) {
      const SliderNative& self = *native();
      return self.value_text.isEmpty() ? QString::number(self.value.get()) : self.value_text;
    }
    return QAccessibleWidget::text(type);
  }

  QVariant currentValue() const override {
    return native() != nullptr ? QVariant(native()->value.get()) : QVariant();
  }
  void setCurrentValue(const QVariant& value) override {
    if (SliderNative* self = native()) self->move(value.toDouble());
  }
  QVariant maximumValue() const override {
    return native() != nullptr ? QVariant(std::max(native()->from, native()->to)) : QVariant();
  }
  QVariant minimumValue() const override {
    return native() != nullptr ? QVariant(std::min(native()->from, native()->to)) : QVariant();
  }
  // The arrow keys' step: a reader shows the value in whole units, as the
  // time beside it counts them.
  QVariant minimumStepSize() const override { return 1.0; }

 private:
  SliderNative* native() const {
    Control* control = widget() != nullptr ? control_of(*widget()) : nullptr;
    return control != nullptr ? &static_cast<SliderNative&>(control->native()) : nullptr;
  }
};

QAccessibleInterface* make_slider_accessible(QWidget& widget) {
  return new SliderAccessible(widget);
}

}  // namespace

Slider& Frame::add_slider(const Cell& cell, ObservableNumber& value, double from, double to,
                          std::function<void(double)> command) {
  auto* slider = new QSlider(Qt::Horizontal, native_->widget);
  make_accessible_with(*slider, make_slider_accessible);
  // Arrow keys move by a hundredth, Page Up/Down by a tenth of the range.
  slider->setSingleStep(kSliderSteps / 100);
  slider->setPageStep(kSliderSteps / 10);
  auto native = std::make_unique<SliderNative>(slider, value, from, to, std::move(command));
  SliderNative* self = native.get();
  self->show(value.get());
  slider->installEventFilter(new WholeSteps(slider, *self));
  self->key = value.bind([self, guard = QPointer<QSlider>(slider)](const double& shown) {
    if (guard) self->show(shown);
  });
  QObject::connect(slider, &QSlider::valueChanged, slider, [self](int position) {
    self->user_moved(slider_value(position, self->from, self->to));
  });
  // QSlider's own moves (Home, End, Page Up/Down, the mouse, the wheel)
  // are taken as the arrow keys' are, before QSlider sets the value itself,
  // so that its report of the number can be held back; QSlider then finds
  // the value already where the action put it and changes nothing.
  // https://doc.qt.io/qt-6/qabstractslider.html#actionTriggered
  QObject::connect(slider, &QSlider::actionTriggered, slider, [self](int) {
    if (!self->tells_time()) return;
    self->move(slider_value(self->slider->sliderPosition(), self->from, self->to));
  });
  return native_->adopt<Slider>(cell, std::move(native));
}

void Slider::set_range(double from, double to) {
  SliderNative& self = native_of(*this);
  self.from = from;
  self.to = to;
  self.show(self.value.get());
}

double Slider::from() const {
  return native_of(*this).from;
}
double Slider::to() const {
  return native_of(*this).to;
}

void testing::move(Slider& slider, double value) {
  native_of(slider).move(value);
}

void Slider::set_value_text(ObservableText& text) {
  SliderNative& self = native_of(*this);
  self.value_text = QString::fromStdString(text.get());
  self.slider->setAccessibleDescription(self.value_text);
  text.bind([native = &self, guard = QPointer<QSlider>(self.slider)](const std::string& shown) {
    if (!guard) return;
    const QString changed = QString::fromStdString(shown);
    if (changed == native->value_text) return;
    native->value_text = changed;
    const bool told_as_time = native->tells_time();
    if (!told_as_time) announce_value_change(*guard, native->value.get());
    guard->setAccessibleDescription(changed);
    if (told_as_time) tell_description(*guard, changed);
  });
}

}  // namespace quillmere::gui
