// The progress bar: a progress control painting what its ProgressModel says.
// Determinate is a smooth bar over 0..100, stepped by a timer while started;
// indeterminate is the marquee style, whose animation runs only while
// started. https://learn.microsoft.com/windows/win32/controls/pbm-setmarquee
#include <string>

#include "gui/progress_model.h"
#include "gui/win32/kit.h"

namespace quillmere::gui {

namespace {

class ProgressNative final : public Control::Native {
 public:
  explicit ProgressNative(Window::Native& owner_window) : Native(owner_window) {
    create(PROGRESS_CLASSW, L"", PBS_SMOOTH);
    send(PBM_SETRANGE32, 0, ProgressModel::kMaximum);
    show();
  }

  // What a reader reads as the bar's value: the share done while the bar
  // stands still, that work goes on while it moves (a moving bar's value
  // only animates), nothing for an idle busy bar. Wine's own view gives no
  // value at all.
  static std::string spoken_value(const ProgressModel& m) {
    if (m.animating()) return "Em andamento";
    if (m.determinate()) return std::to_string(m.value()) + "%";
    return std::string();
  }

  ~ProgressNative() override { window.stop_timer(step_timer_); }

  Size natural_size() const override {
    const UINT dpi = window.dpi;
    return {win32::scale(160, dpi), win32::scale(16, dpi)};
  }

  template <typename Change>
  void change(Change&& apply) {
    apply(model);
    show();
  }

  ProgressModel model;

 private:
  // The marquee is stopped before its style goes and started after it
  // comes: PBM_SETMARQUEE works only on a control with PBS_MARQUEE.
  void show() {
    const int marquee_ms = model.busy() ? model.step_ms() : 0;
    if (marquee_ms_ != 0 && marquee_ms != marquee_ms_) set_marquee(0);
    set_marquee_style(!model.determinate());
    if (model.determinate()) send(PBM_SETPOS, static_cast<WPARAM>(model.shown_value()));
    if (marquee_ms != marquee_ms_) set_marquee(marquee_ms);
    set_accessible_value(spoken_value(model));

    const int timer_ms = model.stepping() ? model.step_ms() : 0;
    if (timer_ms != timer_ms_) {
      window.stop_timer(step_timer_);
      step_timer_ = 0;
      timer_ms_ = timer_ms;
      if (timer_ms > 0) {
        step_timer_ = window.start_timer(
            timer_ms, [this] { change([](ProgressModel& m) { m.step(); }); }, true);
      }
    }
  }

  void set_marquee(int ms) {
    send(PBM_SETMARQUEE, ms > 0 ? TRUE : FALSE, static_cast<LPARAM>(ms));
    marquee_ms_ = ms;
  }

  void set_marquee_style(bool marquee) {
    if (hwnd == nullptr || marquee == marquee_style_) return;
    marquee_style_ = marquee;
    auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    style = marquee ? (style | PBS_MARQUEE) : (style & ~static_cast<DWORD>(PBS_MARQUEE));
    SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
    InvalidateRect(hwnd, nullptr, TRUE);
  }

  bool marquee_style_ = false;
  int marquee_ms_ = 0;  // the marquee's interval, 0 while it stands still
  int timer_ms_ = 0;    // the step timer's interval, 0 while none runs
  UINT_PTR step_timer_ = 0;
};

ProgressNative& progress_of(const ProgressBar& bar) {
  return static_cast<ProgressNative&>(bar.native());
}

}  // namespace

ProgressBar& Frame::add_progress(const Cell& cell) {
  return native_->adopt<ProgressBar>(cell, std::make_unique<ProgressNative>(native_->window));
}

void ProgressBar::set_determinate() {
  progress_of(*this).change([](ProgressModel& m) { m.set_determinate(true); });
}
void ProgressBar::set_indeterminate() {
  progress_of(*this).change([](ProgressModel& m) { m.set_determinate(false); });
}
void ProgressBar::set_value(int value) {
  progress_of(*this).change([value](ProgressModel& m) { m.set_value(value); });
}
void ProgressBar::start(int step_ms) {
  progress_of(*this).change([step_ms](ProgressModel& m) { m.start(step_ms); });
}
void ProgressBar::stop() {
  progress_of(*this).change([](ProgressModel& m) { m.stop(); });
}
bool ProgressBar::determinate() const {
  return progress_of(*this).model.determinate();
}
int ProgressBar::value() const {
  return progress_of(*this).model.value();
}
bool ProgressBar::animating() const {
  return progress_of(*this).model.animating();
}
int ProgressBar::step_ms() const {
  return progress_of(*this).model.step_ms();
}

}  // namespace quillmere::gui
