// A progress bar: QProgressBar over 0..100, painting what its ProgressModel
// says. The busy indicator is the range 0..0, which the style animates by
// itself at a pace of its own; it is set only while an indeterminate bar is
// started, so that the bar stands still before. A timer steps a started
// determinate bar. https://doc.qt.io/qt-6/qprogressbar.html
#include <QAbstractAnimation>
#include <QProgressBar>
#include <QTimer>

#include "gui/progress_model.h"
#include "gui/qt/control_native.h"
#include "gui/qt/frame_native.h"

namespace quillmere::gui {

namespace {

struct ProgressNative final : Control::Native {
  explicit ProgressNative(QProgressBar* b) : Native(b), bar(b), timer(new QTimer(b)) {
    // No "42%" beside the bar: the window says in words what is going on.
    bar->setTextVisible(false);
    QObject::connect(timer, &QTimer::timeout, bar, [this] {
      run_guarded([this] {
        model.step();
        show();
      });
    });
    show();
  }

  // The timer is restarted only when it must run at another interval, so
  // that a value written meanwhile does not delay the next step.
  void show() {
    if (model.busy()) {
      bar->setRange(0, 0);
    } else {
      const bool was_busy = bar->maximum() == 0;
      bar->setRange(0, ProgressModel::kMaximum);
      bar->setValue(model.shown_value());
      if (was_busy) stop_style_animation();
    }
    if (!model.stepping()) {
      timer->stop();
    } else if (!timer->isActive() || timer->interval() != model.step_ms()) {
      timer->start(model.step_ms());
    }
  }

  // The style animates the busy indicator by itself, with an animation it
  // makes a child of the bar, and ends it only when it paints a bar with
  // some progress: an empty bar after a busy one (every conversion ends
  // so) was repainted sixty times a second for as long as the program
  // ran. Deleted, not stopped: the style forgets a deleted animation and
  // makes a new one when the bar is busy again, while a stopped one it
  // would keep, and never restart.
  void stop_style_animation() {
    for (QAbstractAnimation* animation :
         bar->findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly)) {
      delete animation;
    }
  }

  QProgressBar* bar;
  QTimer* timer;  // a child of the bar
  ProgressModel model;
};

ProgressNative& native_of(const ProgressBar& bar) {
  return static_cast<ProgressNative&>(bar.native());
}

template <typename Change>
void change(const ProgressBar& bar, Change&& apply) {
  ProgressNative& self = native_of(bar);
  apply(self.model);
  self.show();
}

}  // namespace

ProgressBar& Frame::add_progress(const Cell& cell) {
  return native_->adopt<ProgressBar>(
      cell, std::make_unique<ProgressNative>(new QProgressBar(native_->widget)));
}

void ProgressBar::set_determinate() {
  change(*this, [](ProgressModel& m) { m.set_determinate(true); });
}
void ProgressBar::set_indeterminate() {
  change(*this, [](ProgressModel& m) { m.set_determinate(false); });
}
void ProgressBar::set_value(int value) {
  change(*this, [value](ProgressModel& m) { m.set_value(value); });
}
void ProgressBar::start(int step_ms) {
  change(*this, [step_ms](ProgressModel& m) { m.start(step_ms); });
}
void ProgressBar::stop() {
  change(*this, [](ProgressModel& m) { m.stop(); });
}

bool ProgressBar::determinate() const {
  return native_of(*this).model.determinate();
}
int ProgressBar::value() const {
  return native_of(*this).model.value();
}
bool ProgressBar::animating() const {
  return native_of(*this).model.animating();
}
int ProgressBar::step_ms() const {
  return native_of(*this).model.step_ms();
}

}  // namespace quillmere::gui
