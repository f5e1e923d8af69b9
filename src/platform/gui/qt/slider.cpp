// A continuous slider of doubles over QSlider's integer positions
// (slider_scale.h). The bound value keeps the exact double code wrote; the
// slider shows the nearest position with its signals blocked, so that every
// valueChanged it emits comes from the user: a drag, a key, the wheel or a
// click on the groove. https://doc.qt.io/qt-6/qabstractslider.html
#include <QSignalBlocker>
#include <QSlider>

#include "platform/gui/qt/control_native.h"
#include "platform/gui/qt/frame_native.h"
#include "platform/gui/slider_scale.h"

namespace quillmere::gui {

namespace {

struct SliderNative final : Control::Native {
  SliderNative(QSlider* s, ObservableNumber& bound, double low, double high,
               std::function<void(double)> on_move)
      : Native(s), slider(s), value(bound), from(low), to(high), command(std::move(on_move)) {}

  void show(double shown) {
    const QSignalBlocker block(slider);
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

  QSlider* slider;
  ObservableNumber& value;
  std::size_t key = 0;
  double from;
  double to;
  std::function<void(double)> command;
};

SliderNative& native_of(const Slider& slider) {
  return static_cast<SliderNative&>(slider.native());
}

}  // namespace

Slider& Frame::add_slider(const Cell& cell, ObservableNumber& value, double from, double to,
                          std::function<void(double)> command) {
  auto* slider = new QSlider(Qt::Horizontal, native_->widget);
  // Arrow keys move by a hundredth, Page Up/Down by a tenth of the range.
  slider->setSingleStep(kSliderSteps / 100);
  slider->setPageStep(kSliderSteps / 10);
  auto native = std::make_unique<SliderNative>(slider, value, from, to, std::move(command));
  SliderNative* self = native.get();
  self->show(value.get());
  self->key = value.bind([self, guard = QPointer<QSlider>(slider)](const double& shown) {
    if (guard) self->show(shown);
  });
  QObject::connect(slider, &QSlider::valueChanged, slider, [self](int position) {
    self->user_moved(slider_value(position, self->from, self->to));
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

void Slider::user_move(double value) {
  SliderNative& self = native_of(*this);
  if (!self.slider->isEnabled()) return;
  const double moved = clamp_to_range(value, self.from, self.to);
  self.show(moved);
  self.user_moved(moved);
}

}  // namespace quillmere::gui
