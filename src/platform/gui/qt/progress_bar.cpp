// A progress bar: QProgressBar over 0..100; indeterminate is the range 0..0,
// which the style animates by itself as a busy indicator at a pace of its
// own. In determinate mode a running bar steps its value by one per
// interval, wrapping at 100, as a Tk progress bar started with an interval.
// https://doc.qt.io/qt-6/qprogressbar.html
#include <QProgressBar>
#include <QTimer>
#include <algorithm>

#include "platform/gui/qt/control_native.h"

namespace quillmere::gui {

namespace {

struct ProgressNative final : Control::Native {
  explicit ProgressNative(QProgressBar* b) : Native(b), bar(b), timer(new QTimer(b)) {
    bar->setRange(0, 100);
    bar->setValue(0);
    // No "42%" beside the bar: the window says in words what is going on.
    bar->setTextVisible(false);
    QObject::connect(timer, &QTimer::timeout, bar, [this] { run_guarded([this] { step(); }); });
  }

  void step() {
    value = (value + 1) % 100;
    bar->setValue(value);
  }

  // The timer runs only while it has something to move.
  void sync_timer() {
    if (animating && determinate) {
      timer->start(step_ms);
    } else {
      timer->stop();
    }
  }

  QProgressBar* bar;
  QTimer* timer;  // a child of the bar
  bool determinate = true;
  bool animating = false;
  int value = 0;
  int step_ms = 0;
};

ProgressNative& native_of(const ProgressBar& bar) {
  return static_cast<ProgressNative&>(bar.native());
}

}  // namespace

std::unique_ptr<ProgressBar> make_progress(QWidget* parent) {
  return make_control<ProgressBar>(std::make_unique<ProgressNative>(new QProgressBar(parent)));
}

void ProgressBar::set_determinate() {
  ProgressNative& self = native_of(*this);
  self.determinate = true;
  self.bar->setRange(0, 100);
  self.bar->setValue(self.value);
  self.sync_timer();
}

void ProgressBar::set_indeterminate() {
  ProgressNative& self = native_of(*this);
  self.determinate = false;
  self.bar->setRange(0, 0);
  self.sync_timer();
}

void ProgressBar::set_value(int value) {
  ProgressNative& self = native_of(*this);
  self.value = std::clamp(value, 0, 100);
  if (self.determinate) self.bar->setValue(self.value);
}

void ProgressBar::start(int step_ms) {
  ProgressNative& self = native_of(*this);
  if (self.animating) return;
  self.animating = true;
  self.step_ms = std::max(1, step_ms);
  self.sync_timer();
}

void ProgressBar::stop() {
  ProgressNative& self = native_of(*this);
  self.animating = false;
  self.step_ms = 0;
  self.sync_timer();
}

bool ProgressBar::determinate() const {
  return native_of(*this).determinate;
}
int ProgressBar::value() const {
  return native_of(*this).value;
}
bool ProgressBar::animating() const {
  return native_of(*this).animating;
}
int ProgressBar::step_ms() const {
  return native_of(*this).step_ms;
}

}  // namespace quillmere::gui
