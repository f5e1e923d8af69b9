// The waveform strip: a QWidget of fixed height that paints the picture
// waveform_picture.h works out, inside a one-pixel frame, and reports the
// left button's press and drag in seconds. Pointer positions count from the
// inside of the frame, so that the first and last columns of the picture
// are the start and the end of the sound. Aligned with a slider, the sound's
// time runs between the columns below the centre of its handle at either
// end of the groove, as the slider's style places the handle.
// https://doc.qt.io/qt-6/qwidget.html#paintEvent
// https://doc.qt.io/qt-6/qstyle.html#subControlRect
#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>
#include <utility>

#include "gui/qt/accessible.h"
#include "gui/qt/control_native.h"
#include "gui/qt/frame_native.h"
#include "gui/testing/driving.h"
#include "gui/waveform_picture.h"

namespace quillmere::gui {

namespace {

constexpr int kFrame = 1;
constexpr int kNaturalWidth = 100;

QColor colour(std::uint32_t rgb) {
  return QColor::fromRgb(static_cast<QRgb>(rgb));
}

class StripWidget final : public QWidget {
 public:
  StripWidget(QWidget* parent, int height) : QWidget(parent), height_(height) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Every pixel is painted each time: nothing to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  QSize sizeHint() const override { return {kNaturalWidth, height_}; }
  QSize minimumSizeHint() const override { return {kNaturalWidth, height_}; }

  int inner_width() const { return std::max(0, width() - 2 * kFrame); }

  // Where the sound's time runs across the picture: below the centre of the
  // slider's handle at the start and at the end of its groove.
  TimeAxis axis() const {
    if (!slider || slider->window() != window()) return whole_width_axis(inner_width());
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.state |= QStyle::State_Horizontal;
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.upsideDown = slider->invertedAppearance() != (option.direction == Qt::RightToLeft);
    option.minimum = 0;
    option.maximum = 1;
    double centre[2] = {};
    for (int end = 0; end < 2; ++end) {
      option.sliderPosition = end;
      option.sliderValue = end;
      const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                           QStyle::SC_SliderHandle, slider);
      const QPoint left = mapFrom(window(), slider->mapTo(window(), handle.topLeft()));
      centre[end] = left.x() + (handle.width() - 1) / 2.0 - kFrame;
    }
    return fitted_axis({centre[0], centre[1]}, inner_width());
  }

  std::vector<WaveColumn> columns;
  double seconds = 0;
  double cut_start = 0;
  double cut_end = 0;
  std::function<void(double, bool)> command;
  QPointer<QSlider> slider;  // the slider whose groove the time follows

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(colour(kStripBorder));
    painter.drawRect(0, 0, width() - 1, height() - 1);
    const int inner_height = std::max(0, height() - 2 * kFrame);
    const std::vector<StripColumn> picture = strip_picture({.columns = columns,
                                                            .seconds = seconds,
                                                            .cut_start = cut_start,
                                                            .cut_end = cut_end,
                                                            .width = inner_width(),
                                                            .height = inner_height,
                                                            .axis = axis()});
    // The background in runs of one shade, then one bar per column.
    for (std::size_t x = 0; x < picture.size();) {
      std::size_t end = x;
      while (end < picture.size() && picture[end].inside == picture[x].inside) ++end;
      painter.fillRect(kFrame + static_cast<int>(x), kFrame, static_cast<int>(end - x),
                       inner_height, colour(picture[x].inside ? kStripInside : kStripOutside));
      x = end;
    }
    const QColor inside = colour(kWaveInside);
    const QColor outside = colour(kWaveOutside);
    for (std::size_t x = 0; x < picture.size(); ++x) {
      const StripColumn& c = picture[x];
      if (!c.sound) continue;
      painter.fillRect(kFrame + static_cast<int>(x), kFrame + c.top, 1, c.bottom - c.top + 1,
                       c.inside ? inside : outside);
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !(seconds > 0)) return QWidget::mousePressEvent(event);
    dragging_ = true;
    report(event, true);
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    report(event, false);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QWidget::mouseReleaseEvent(event);
  }

  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) dragging_ = false;
    QWidget::changeEvent(event);
  }

 private:
  void report(QMouseEvent* event, bool pressed) {
    const int x = static_cast<int>(event->position().x()) - kFrame;
    const double at = seconds_at_pixel(x, axis(), seconds);
    run_guarded([&] {
      if (command) command(at, pressed);
    });
  }

  int height_;
  bool dragging_ = false;
};

struct WaveformNative final : Control::Native {
  explicit WaveformNative(StripWidget* s) : Native(s), strip(s) {}

  // A mouse event as the window system delivers it: a disabled widget
  // never sees it.
  void send(QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held) {
    const QPointF at(x + kFrame, strip->height() / 2.0);
    QMouseEvent event(type, at, strip->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(strip, &event);
  }

  StripWidget* strip;
};

WaveformNative& native_of(const Waveform& waveform) {
  return static_cast<WaveformNative&>(waveform.native());
}

}  // namespace

Waveform& Frame::add_waveform(const Cell& cell, int height,
                              std::function<void(double seconds, bool pressed)> command) {
  auto* strip = new StripWidget(native_->widget, height);
  strip->command = std::move(command);
  // A picture to a screen reader, read by its name and description; never
  // a Tab stop (the sliders move the cut from the keyboard).
  make_accessible_as(*strip, QAccessible::Graphic);
  return native_->adopt<Waveform>(cell, std::make_unique<WaveformNative>(strip));
}

// A slider's move redraws the strip before the next event: repaint() paints
// now instead of at the next pass of the loop.
void Waveform::set_envelope(std::vector<WaveColumn> columns, double seconds) {
  StripWidget& strip = *native_of(*this).strip;
  strip.columns = std::move(columns);
  strip.seconds = seconds;
  strip.repaint();
}

void Waveform::set_cut(double start, double end) {
  StripWidget& strip = *native_of(*this).strip;
  if (strip.cut_start == start && strip.cut_end == end) return;
  strip.cut_start = start;
  strip.cut_end = end;
  strip.repaint();
}

std::size_t Waveform::columns() const {
  return native_of(*this).strip->columns.size();
}

double Waveform::seconds() const {
  return native_of(*this).strip->seconds;
}

double Waveform::cut_start() const {
  return native_of(*this).strip->cut_start;
}

double Waveform::cut_end() const {
  return native_of(*this).strip->cut_end;
}

int Waveform::width() const {
  return native_of(*this).strip->inner_width();
}

void Waveform::align_with(const Slider& slider) {
  StripWidget& strip = *native_of(*this).strip;
  strip.slider = qobject_cast<QSlider*>(slider.native().widget.data());
  strip.update();
}

int Waveform::x_of(double at) const {
  const StripWidget& strip = *native_of(*this).strip;
  return pixel_of_seconds(at, strip.axis(), strip.seconds);
}

void testing::press(Waveform& strip, int x) {
  native_of(strip).send(QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton);
}

void testing::drag(Waveform& strip, int x) {
  native_of(strip).send(QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton);
}

void testing::release(Waveform& strip) {
  native_of(strip).send(QEvent::MouseButtonRelease, 0, Qt::LeftButton, Qt::NoButton);
}

}  // namespace quillmere::gui
