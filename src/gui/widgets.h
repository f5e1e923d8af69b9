// The widget kit: one top-level window holding a grid of frames and
// controls, bound to observable values, with an event loop, one-shot timers
// and a post queue. App is written against this header alone; the Win32
// backend (gui/win32/) and the Qt 6 backend (gui/qt/) implement it.
//
// Everything here belongs to the GUI thread, the thread that made the
// window, except Window::post and Poster; debug builds check it
// (gui_thread.h). Handlers, timers and posted closures run through
// run_guarded: a failure that escapes one is written to standard error and
// the loop carries on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/geometry.h"
#include "gui/gui_thread.h"
#include "gui/observable.h"
#include "gui/post_queue.h"
#include "gui/progress_model.h"
#include "gui/waveform_picture.h"

namespace quillmere::gui {

class Window;
class Label;

// A widget the user acts on or reads. Owned by the frame that made it.
class Control {
 public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // A control disabled while it has the keyboard focus passes it on to the
  // next; enabled again, it takes it back unless the user has moved it
  // meanwhile.
  void set_enabled(bool enabled);
  bool enabled() const;
  // A hidden control takes no room, no focus and no part in Tab.
  void set_visible(bool visible);

  // What a screen reader announces for a control that shows no text of its
  // own (an entry, a slider, a list, a bar, the strip): `name`, the words a
  // sighted user reads beside it. `caption`, the label showing them, is
  // linked to the control where the platform links the two. Controls with
  // a text of their own (buttons, check boxes) are announced by it.
  void set_accessible_name(const std::string& name, const Label* caption = nullptr);
  // What a screen reader reads after the name: what the control shows that
  // its name and value do not say. A change is announced.
  void set_accessible_description(const std::string& description);

  // The backend's own data (window handle, widget pointer, handlers).
  struct Native;
  Native& native() const { return *native_; }

 protected:
  explicit Control(std::unique_ptr<Native> native);

 private:
  GuiOwned<Native> native_;
};

class Label : public Control {
 public:
  using Control::Control;
  std::string text() const;
};

// A one-line text entry bound to an observable text.
class Entry : public Control {
 public:
  using Control::Control;
};

class Button : public Control {
 public:
  using Control::Control;
  std::string text() const;
};

// A continuous horizontal slider of doubles bound to an observable number.
// The bound value keeps the exact double written by code; the slider shows
// its nearest position.
class Slider : public Control {
 public:
  using Control::Control;
  void set_range(double from, double to);
  double from() const;
  double to() const;
  // The text a screen reader reads as the slider's value, usually the label
  // beside it that shows the value ("00:11") rather than a bare number; a
  // change of the text is announced as a change of value.
  void set_value_text(ObservableText& text);
};

// A read-only drop-down list: the user picks one of its entries, nothing can
// be typed. Bound to an observable text that holds the picked entry.
class Combo : public Control {
 public:
  using Control::Control;
  std::string text() const;  // the text shown
  std::vector<std::string> entries() const;
};

// A check box with its text beside it, bound to an observable flag: a tick
// is true. Reached with Tab, toggled with the space bar as with a click.
class CheckBox : public Control {
 public:
  using Control::Control;
  std::string text() const;
  bool checked() const;  // as the box shows it
};

class ProgressBar : public Control {
 public:
  using Control::Control;
  static constexpr int kDefaultStepMs = ProgressModel::kDefaultStepMs;

  void set_determinate();  // the value as a share of 100
  void set_indeterminate();
  void set_value(int value);  // 0 to 100, clamped
  // One step per interval until stopped: a determinate bar's value goes up
  // by one and wraps at 100; an indeterminate bar, still until started,
  // shows its busy indicator moving. An interval of zero or less is
  // kDefaultStepMs. A start while running changes nothing.
  void start(int step_ms = kDefaultStepMs);
  void stop();

  bool determinate() const;
  int value() const;
  bool animating() const;
  int step_ms() const;  // the interval of the running animation, else 0
};

// A strip that draws a sound's envelope across its width and shades what
// lies outside a cut (waveform_picture.h). A press of the left button on it
// and a drag with the button held tell the command where the pointer is, in
// seconds of the sound: once with `pressed` true for the press, then with
// false for each move until the button is released. Never reached with
// Tab. A screen reader meets it as a picture, by its name and description.
class Waveform : public Control {
 public:
  using Control::Control;
  // Lays the sound's time out along `slider`'s track, the slider standing
  // over the strip in the same column: each time is drawn, and pointed at,
  // right below the centre of the slider's thumb at that time, whatever the
  // size and the DPI. Until then the time spans the whole strip.
  void align_with(const Slider& slider);
  // `columns` spread evenly over [0, seconds]. Without columns the strip
  // draws a flat line; without seconds (0 or less) it ignores the pointer
  // and shades nothing.
  void set_envelope(std::vector<WaveColumn> columns, double seconds);
  // The cut, in seconds of the sound; the strip redraws at once.
  void set_cut(double start, double end);

  std::size_t columns() const;
  double seconds() const;
  double cut_start() const;
  double cut_end() const;
  int width() const;  // in pixels, as laid out
  // The pixel column, counted from the strip's left edge, that shows
  // second `at` of the sound.
  int x_of(double at) const;
};

// A grid of cells; a column with a weight takes a share of the extra width,
// the others keep their natural width. No row takes extra height.
class Frame {
 public:
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  void set_column_weight(int column, int weight);

  Frame& add_frame(const Cell& cell);
  Label& add_label(const Cell& cell, const std::string& text);
  // width_chars > 0: the label is that many characters of its font wide.
  Label& add_label(const Cell& cell, ObservableText& value, int width_chars = 0);
  Entry& add_entry(const Cell& cell, ObservableText& value);
  Button& add_button(const Cell& cell, const std::string& text, std::function<void()> command);
  // Created enabled with the given range; `command` runs with the new value
  // each time the user moves the slider, never when code writes the value.
  Slider& add_slider(const Cell& cell, ObservableNumber& value, double from, double to,
                     std::function<void(double)> command);
  // `command` runs after each pick by the user, also of the entry shown.
  Combo& add_combo(const Cell& cell, ObservableText& value, std::vector<std::string> entries,
                   std::function<void()> command);
  CheckBox& add_check_box(const Cell& cell, const std::string& text, ObservableFlag& value);
  // `height` in pixels at 96 dpi; the width is the cell's.
  Waveform& add_waveform(const Cell& cell, int height,
                         std::function<void(double seconds, bool pressed)> command);
  // Determinate, maximum 100, value 0.
  ProgressBar& add_progress(const Cell& cell);
  void add_separator(const Cell& cell);

  struct Native;
  Native& native() const { return *native_; }
  explicit Frame(std::unique_ptr<Native> native);

 private:
  GuiOwned<Native> native_;
};

// The top-level window. Creating the first one starts the toolkit; a
// toolkit that cannot start (no display) throws quillmere::Error.
class Window {
 public:
  explicit Window(const std::string& title);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  std::string title() const;

  // The one frame filling the window, with `margin` pixels on each side.
  Frame& content(int margin);

  // What the widgets ask for, with the layout brought up to date first
  // (no user event is handled meanwhile).
  Size requested_size();
  Size screen_size() const;
  Size size() const;
  void set_size(Size size);
  Size min_size() const;
  void set_min_size(Size size);

  // Shows the window and runs the event loop until the window is closed.
  void run();
  // Closes the window as the user's close button does: run() returns.
  void close();

  // Says `text` to a screen reader, when one listens, as a passing message
  // (the work that begins, what was loaded); nothing changes on screen.
  void announce(const std::string& text);

  // A one-shot timer on the GUI thread.
  void after(int milliseconds, std::function<void()> closure);
  // Runs `closure` on the GUI thread, in post order; from any thread.
  void post(std::function<void()> closure);
  Poster poster() const;

  // Files dropped on the window from the file manager: `command` runs with
  // their paths (UTF-8, at least one), in the order the drop gives them.
  // Without a command the window takes no drops.
  void on_files_dropped(std::function<void(const std::vector<std::string>&)> command);

  struct Native;
  Native& native() const { return *native_; }

 private:
  [[no_unique_address]] GuiThreadClaim claim_;  // made first, ended last
  GuiOwned<Native> native_;
};

}  // namespace quillmere::gui
