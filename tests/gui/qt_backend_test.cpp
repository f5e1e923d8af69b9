// The Qt backend's own pitfalls, beyond the kit's contract (kit_test.cpp):
// the display check that keeps Qt from ending the process, real input going
// through the same paths as the test seams, cell geometry, Tab as Qt walks
// it, the busy indicator, the application's one loop serving several
// windows, and what a screen reader reads through Qt's accessibility.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backend_forms.h"
#include "gui/dialogs.h"
#include "gui/qt/control_native.h"
#include "gui/qt/display_check.h"
#include "gui/qt/window_native.h"
#include "gui/slider_scale.h"
#include "gui/testing/driving.h"
#include "gui/widgets.h"

namespace quillmere::gui {
namespace {

template <typename Pred>
bool pump_until(Pred done, int limit_ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    testing::process_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

template <typename Widget>
Widget& widget_of(const Control& control) {
  return *static_cast<Widget*>(control.native().widget.data());
}

// Presses and releases a key on a widget, as the window system would
// deliver it.
void press_key(QWidget& widget, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(&widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(&widget, &release);
}

struct DisplayCase {
  const char* platform;
  const char* display;
  const char* wayland_display;
  bool missing;
};

TEST(QtDisplayCheck, RefusesOnlyWhenEveryPluginTriedNeedsAnAbsentDisplay) {
  const DisplayCase cases[] = {
      {"", "", "", true},  // Qt's own pick on Linux: xcb or wayland
      {"", ":0", "", false},
      {"", "", "wayland-0", false},
      {"xcb", "", "", true},
      {"xcb", ":72", "", false},
      {"xcb:nomitshm", "", "", true},
      {"wayland", "", "", true},
      {"wayland-egl", "", "", true},
      {"wayland;xcb", "", "", true},
      {"wayland;xcb", "", "wayland-1", false},
      {"offscreen", "", "", false},
      {"minimal", "", "", false},
      {"vnc:size=800x600", "", "", false},
      {"wayland;offscreen", "", "", false},
  };
  for (const DisplayCase& c : cases) {
    EXPECT_EQ(display_missing(c.platform, c.display, c.wayland_display), c.missing)
        << "QT_QPA_PLATFORM=" << c.platform << " DISPLAY=" << c.display
        << " WAYLAND_DISPLAY=" << c.wayland_display;
  }
}

struct QtKitTest : ::testing::Test {
  Window window{"Quillmere Qt"};
  Frame& frame = window.content(12);
  QWidget& top = *window.native().top;
};

// The seams are tested in kit_test.cpp; here the widgets' own signals,
// driven by key presses, must reach the same bound values and commands.
TEST_F(QtKitTest, KeyboardInputReachesBoundValuesAndCommands) {
  ObservableText typed("ab");
  ObservableNumber position(0.0);
  ObservableText picked("um");
  std::vector<double> moves;
  int presses = 0, picks = 0;
  Entry& entry = frame.add_entry({.row = 0, .column = 0}, typed);
  Slider& slider = frame.add_slider({.row = 1, .column = 0}, position, 0.0, 125.7,
                                    [&](double v) { moves.push_back(v); });
  Combo& combo = frame.add_combo({.row = 2, .column = 0}, picked, {"um", "dois"}, [&] { ++picks; });
  Button& button = frame.add_button({.row = 3, .column = 0}, "Ir", [&] { ++presses; });

  auto& edit = widget_of<QLineEdit>(entry);
  edit.setCursorPosition(2);
  press_key(edit, Qt::Key_C, "c");
  EXPECT_EQ(typed.get(), "abc");

  press_key(widget_of<QSlider>(slider), Qt::Key_End);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], 125.7);
  EXPECT_EQ(position.get(), 125.7);
  press_key(widget_of<QSlider>(slider), Qt::Key_Home);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(position.get(), 0.0);

  press_key(widget_of<QComboBox>(combo), Qt::Key_Down);
  EXPECT_EQ(picked.get(), "dois");
  EXPECT_EQ(picks, 1);

  press_key(widget_of<QPushButton>(button), Qt::Key_Space);
  EXPECT_EQ(presses, 1);

  // Code's writes move the widgets and echo nothing back.
  typed.set("xyz");
  position.set(62.85);
  picked.set("um");
  EXPECT_EQ(widget_of<QLineEdit>(entry).text(), "xyz");
  EXPECT_EQ(widget_of<QSlider>(slider).value(), 5000);
  EXPECT_EQ(widget_of<QComboBox>(combo).currentIndex(), 0);
  EXPECT_EQ(moves.size(), 2u);
  EXPECT_EQ(picks, 1);
}

// Enter on a focused button presses it as the space bar does; each arrow
// key moves a slider to the next whole second, so the time shown changes
// with every press; a check box changed without a click (a screen reader's
// toggle) sets its flag.
TEST_F(QtKitTest, KeysAndAReadersToggleActAsTheUserMeansThem) {
  ObservableNumber position(2.4);
  ObservableFlag ticked(false);
  int presses = 0;
  Button& button = frame.add_button({.row = 0, .column = 0}, "Ir", [&] { ++presses; });
  Slider& slider = frame.add_slider({.row = 1, .column = 0}, position, 0.0, 83.02, nullptr);
  CheckBox& box = frame.add_check_box({.row = 2, .column = 0}, "Normalizar", ticked);

  press_key(widget_of<QPushButton>(button), Qt::Key_Return);
  press_key(widget_of<QPushButton>(button), Qt::Key_Enter);
  EXPECT_EQ(presses, 2);

  auto& native = widget_of<QSlider>(slider);
  const struct {
    int key;
    double after;
  } moves[] = {{Qt::Key_Right, 3.0}, {Qt::Key_Right, 4.0}, {Qt::Key_Left, 3.0},
               {Qt::Key_End, 83.02}, {Qt::Key_Left, 82.0}, {Qt::Key_Home, 0.0},
               {Qt::Key_Left, 0.0},  {Qt::Key_Up, 1.0},    {Qt::Key_Down, 0.0}};
  for (const auto& move : moves) {
    press_key(native, move.key);
    EXPECT_EQ(position.get(), move.after) << move.key;
  }

  widget_of<QCheckBox>(box).toggle();
  EXPECT_TRUE(ticked.get());
  widget_of<QCheckBox>(box).toggle();
  EXPECT_FALSE(ticked.get());
}

// A control disabled while it has the keyboard passes it on, and takes it
// back when enabled again, also when what it passed the keyboard to was
// disabled meanwhile; not when the user moved the keyboard elsewhere.
TEST_F(QtKitTest, FocusReturnsToTheControlThatComesBack) {
  Button& first = frame.add_button({.row = 0, .column = 0}, "Um", [] {});
  Button& second = frame.add_button({.row = 1, .column = 0}, "Dois", [] {});
  Button& third = frame.add_button({.row = 2, .column = 0}, "Três", [] {});
  testing::show(window);
  top.activateWindow();
  ASSERT_TRUE(pump_until([&] { return top.isActiveWindow(); }));
  const auto focused = [&] { return top.focusWidget(); };

  widget_of<QPushButton>(third).setFocus();
  third.set_enabled(false);
  EXPECT_EQ(focused(), &widget_of<QPushButton>(first));
  first.set_enabled(false);
  EXPECT_EQ(focused(), &widget_of<QPushButton>(second));
  first.set_enabled(true);
  EXPECT_EQ(focused(), &widget_of<QPushButton>(second));
  third.set_enabled(true);
  EXPECT_EQ(focused(), &widget_of<QPushButton>(third));

  third.set_enabled(false);
  widget_of<QPushButton>(second).setFocus();
  third.set_enabled(true);
  EXPECT_EQ(focused(), &widget_of<QPushButton>(second));
}

TEST_F(QtKitTest, SliderFollowsItsRangeAndAnEmptyRangeHoldsStill) {
  ObservableNumber value(0.3);
  std::vector<double> moves;
  Slider& slider = frame.add_slider({.row = 0, .column = 0}, value, 0.0, 0.0,
                                    [&](double v) { moves.push_back(v); });
  auto& native = widget_of<QSlider>(slider);
  EXPECT_EQ(native.maximum(), 0);
  native.triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_TRUE(moves.empty());
  EXPECT_EQ(value.get(), 0.3);

  // A new range shows the same value at its new place.
  slider.set_range(0.0, 0.6);
  EXPECT_EQ(native.value(), kSliderSteps / 2);
  EXPECT_EQ(value.get(), 0.3);
  EXPECT_TRUE(moves.empty());
}

// The centre of a slider's handle, as its style places it for the slider's
// position, in `strip`'s coordinates.
double handle_centre_in(const QSlider& slider, const QWidget& strip) {
  QStyleOptionSlider option;
  option.initFrom(&slider);
  option.orientation = slider.orientation();
  option.state |= QStyle::State_Horizontal;
  option.minimum = slider.minimum();
  option.maximum = slider.maximum();
  option.sliderPosition = slider.sliderPosition();
  option.sliderValue = slider.value();
  option.singleStep = slider.singleStep();
  option.pageStep = slider.pageStep();
  option.tickPosition = slider.tickPosition();
  option.tickInterval = slider.tickInterval();
  option.upsideDown = slider.invertedAppearance() != (option.direction == Qt::RightToLeft);
  const QRect handle =
      slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
  const QWidget* top = slider.window();
  return strip.mapFrom(top, slider.mapTo(top, handle.topLeft())).x() + (handle.width() - 1) / 2.0;
}

// The first pixel column, in the widget's own coordinates, that the strip
// paints in the shade inside the cut, read from what it paints.
std::optional<double> first_inside_column(QWidget& strip) {
  const QImage image = strip.grab().toImage();
  const double ratio = image.devicePixelRatio();
  const int row = static_cast<int>(std::lround(3 * ratio));
  for (int x = 0; x < image.width(); ++x) {
    if ((image.pixel(x, row) & 0xFFFFFF) == kStripInside) return x / ratio;
  }
  return std::nullopt;
}

// A slider over the strip in one column: each time shows on the strip right
// below the centre of the slider's handle at that time, and a press there
// points at it. CTest runs this once more at 144 dpi (QT_FONT_DPI), where
// the widgets and the handle are larger.
TEST_F(QtKitTest, TheStripsTimeRunsRightBelowTheSlidersHandle) {
  SliderOverStrip form(window, frame);
  ObservableNumber& value = form.value;
  Slider& slider = form.slider;
  Waveform& strip = form.strip;
  testing::show(window);
  strip.set_envelope({}, 100.0);
  auto& handle_slider = widget_of<QSlider>(slider);
  auto& painted = widget_of<QWidget>(strip);
  SCOPED_TRACE("at " + std::to_string(std::lround(top.logicalDpiX() * top.devicePixelRatioF())) +
               " dpi");
  // Shifted by the handle's half width at least: the strip starts where the
  // groove does.
  value.set(0.0);
  ASSERT_GT(handle_centre_in(handle_slider, painted), 4.0);

  form.expect_times_line_up([&] { return handle_centre_in(handle_slider, painted); },
                            [&] { return first_inside_column(painted); },
                            [] { testing::process_events(); });
}

TEST_F(QtKitTest, LabelsShowMarkupAsTextAndFixedWidthsHold) {
  ObservableText time("00:00");
  // Read as markup, the first would show just "x".
  Label& markup = frame.add_label({.row = 0, .column = 0}, "<i></i>x");
  Label& plain = frame.add_label({.row = 1, .column = 0}, "x");
  frame.add_label({.row = 2, .column = 0}, time, 7);
  EXPECT_EQ(markup.text(), "<i></i>x");
  EXPECT_GT(widget_of<QLabel>(markup).sizeHint().width(),
            widget_of<QLabel>(plain).sizeHint().width());

  const Size before = window.requested_size();
  time.set("01:02:03:04:05:06:07:08");
  EXPECT_EQ(window.requested_size(), before);
}

// Qt cuts resize() short at the minimum in force; a minimum lowered right
// after must still let the size asked for take effect (App fits the window
// to a small screen this way: size first, then the minimum).
TEST_F(QtKitTest, ASizeBelowTheMinimumTakesEffectWhenTheMinimumFollows) {
  window.set_min_size({760, 430});
  window.set_size({300, 300});
  window.set_min_size({300, 300});
  EXPECT_EQ(window.size(), (Size{300, 300}));
  // Growing the minimum still grows the window, as Qt does.
  window.set_min_size({400, 320});
  EXPECT_EQ(window.size(), (Size{400, 320}));
}

// Where each widget lands in a window wider and taller than it asks for.
TEST_F(QtKitTest, CellsHonourAlignmentPaddingAndWeights) {
  ObservableText text;
  frame.set_column_weight(1, 1);
  Button& left = frame.add_button(
      {.row = 0, .column = 0, .align = Align::left, .horizontal = {5, 7}, .vertical = {3, 4}},
      "Esquerda", [] {});
  Entry& stretched =
      frame.add_entry({.row = 0, .column = 1, .align = Align::stretch, .horizontal = {6, 2}}, text);
  Button& right = frame.add_button(
      {.row = 0, .column = 2, .align = Align::right, .horizontal = {0, 9}}, "Direita", [] {});
  Button& roomy = frame.add_button(
      {.row = 1, .column = 1, .align = Align::left, .horizontal = {4, 4}, .vertical = {2, 2}},
      "Folga", [] {});
  Frame& unweighted =
      frame.add_frame({.row = 2, .column = 0, .column_span = 3, .align = Align::stretch});
  Entry& natural = unweighted.add_entry({.row = 0, .column = 0, .align = Align::stretch}, text);

  const Size requested = window.requested_size();
  window.set_size({requested.width + 200, requested.height + 100});
  top.show();
  testing::process_events();

  const QRect l = widget_of<QPushButton>(left).geometry();
  const QRect s = widget_of<QLineEdit>(stretched).geometry();
  const QRect r = widget_of<QPushButton>(right).geometry();
  // In the content frame's coordinates, inside its 12-pixel margin.
  EXPECT_EQ(l.left(), 12 + 5);
  EXPECT_EQ(l.width(), widget_of<QPushButton>(left).sizeHint().width());
  EXPECT_EQ(s.left(), l.right() + 1 + 7 + 6);
  EXPECT_EQ(r.left(), s.right() + 1 + 2);
  // The weighted column took all the extra width; the right edge keeps the
  // button's padding from the margin.
  EXPECT_EQ(r.right() + 1 + 9, top.width() - 12);
  // A cell wider than its widget: the padding is kept, the widget keeps
  // its own size.
  const QRect f = widget_of<QPushButton>(roomy).geometry();
  EXPECT_EQ(f.left(), s.left() - 6 + 4);
  EXPECT_EQ(f.size(), widget_of<QPushButton>(roomy).sizeHint());
  // Centred in a row made taller by the left button's vertical padding.
  EXPECT_EQ(l.top(), 12 + 3);
  EXPECT_NEAR(s.center().y(), (l.top() - 3 + l.bottom() + 4) / 2.0, 1.0);
  // A frame without weights leaves its extra width empty, and the extra
  // height stays below the last row.
  const QWidget& inner = *widget_of<QLineEdit>(natural).parentWidget();
  EXPECT_EQ(inner.width(), top.width() - 2 * 12);
  EXPECT_EQ(widget_of<QLineEdit>(natural).width(),
            widget_of<QLineEdit>(natural).sizeHint().width());
  EXPECT_EQ(inner.geometry().bottom() + 1, requested.height - 12);
  top.hide();
}

// Tab as Qt itself does it, key by key, from the first control.
TEST_F(QtKitTest, TabOrderIsTheOrderOfQtsOwnTab) {
  ObservableText a, b;
  ObservableNumber n;
  Entry& first = frame.add_entry({.row = 0, .column = 0}, a);
  frame.add_label({.row = 0, .column = 1}, "rótulo");
  Button& hidden_by_disable = frame.add_button({.row = 1, .column = 0}, "Desligado", [] {});
  Frame& inner = frame.add_frame({.row = 2, .column = 0});
  inner.add_button({.row = 0, .column = 0}, "Dentro", [] {});
  inner.add_combo({.row = 0, .column = 1}, a, {"x", "y"}, [] {});
  frame.add_slider({.row = 3, .column = 0}, n, 0, 1, [](double) {});
  frame.add_progress({.row = 4, .column = 0});
  frame.add_entry({.row = 5, .column = 0}, b);
  hidden_by_disable.set_enabled(false);

  const std::vector<Control*> order = testing::tab_order(window);
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order.front(), &first);
  top.show();
  testing::process_events();
  widget_of<QWidget>(first).setFocus(Qt::TabFocusReason);
  std::vector<Control*> visited{control_of(*top.focusWidget())};
  while (visited.size() < order.size() + 1) {
    press_key(*top.focusWidget(), Qt::Key_Tab);
    visited.push_back(control_of(*top.focusWidget()));
  }
  // After the last control Tab comes back to the first.
  EXPECT_EQ(visited.back(), &first);
  visited.pop_back();
  EXPECT_EQ(visited, order);
  top.hide();
}

// QProgressBar's busy indicator is the range 0..0, which the style animates
// on its own: it is set only between start() and stop(). A stepped bar
// shows the value the kit reports.
TEST_F(QtKitTest, TheBusyIndicatorRunsOnlyWhileStartedAndSteppingShowsTheValue) {
  ProgressBar& bar = frame.add_progress({.row = 0, .column = 0, .align = Align::stretch});
  auto& native = widget_of<QProgressBar>(bar);
  bar.set_indeterminate();
  EXPECT_EQ(native.maximum(), 100);
  bar.start();
  EXPECT_EQ(native.maximum(), 0);
  bar.stop();
  EXPECT_EQ(native.maximum(), 100);
  bar.set_determinate();
  EXPECT_EQ(native.maximum(), 100);
  bar.set_value(99);
  bar.start(1);
  ASSERT_TRUE(pump_until([&] { return bar.value() < 99; }));
  EXPECT_EQ(native.value(), bar.value());
  bar.stop();
}

// Counts the paints a widget gets.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// While busy the style repaints the bar to move the indicator; once a
// conversion ends (stopped, determinate, empty, as App leaves it) nothing
// may go on repainting it.
TEST_F(QtKitTest, AnEmptyBarAfterTheBusyIndicatorIsNotRepaintedAgainAndAgain) {
  ProgressBar& bar = frame.add_progress({.row = 0, .column = 0, .align = Align::stretch});
  auto& native = widget_of<QProgressBar>(bar);
  PaintCounter counter;
  native.installEventFilter(&counter);
  top.show();
  const auto paints_over = [&](int ms) {
    pump_until([] { return false; }, 100);  // what the last change asked for
    counter.paints = 0;
    pump_until([] { return false; }, ms);
    return counter.paints;
  };
  for (int round = 0; round < 2; ++round) {
    bar.set_indeterminate();
    bar.start(8);
    EXPECT_GT(paints_over(300), 0) << "round " << round << ": the indicator moves";
    bar.stop();
    bar.set_determinate();
    bar.set_value(0);
    EXPECT_EQ(paints_over(300), 0) << "round " << round;
  }
  top.hide();
}

// Qt's own file dialog, answered once it is open: the initial folder is
// where a bare name lands, a name typed without an extension gets the
// default one, names are UTF-8 both ways, and cancelling gives nothing.
TEST_F(QtKitTest, FileDialogAnswersWithUtf8PathsAndTheDefaultSuffix) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / fs::path(u8"quillmere_qt_diálogo");
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / fs::path(u8"canção.mp3")) << "x";
  const std::string folder_text = reinterpret_cast<const char*>(folder.u8string().c_str());

  struct Case {
    FileDialogRequest::Kind kind;
    const char* typed;  // nullptr: the user cancels
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {FileDialogRequest::Kind::open, "canção.mp3", folder_text + "/canção.mp3"},
      {FileDialogRequest::Kind::save, "Música nova", folder_text + "/Música nova.wav"},
      {FileDialogRequest::Kind::save, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    FileDialogRequest request;
    request.kind = c.kind;
    request.title = "Escolha o arquivo";
    request.filters = {{"Arquivos de áudio", "*.mp3 *.wav"}, {"Todos os arquivos", "*"}};
    request.initial_dir = folder_text;
    request.default_extension = ".wav";
    std::string title_seen;
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!modal) return;
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog || answered) {
        // Still open after the answer (a refused name, a warning): closed,
        // so that a fault fails the case rather than hanging it.
        modal->reject();
        return;
      }
      answered = true;
      title_seen = dialog->windowTitle().toStdString();
      if (!c.typed) return dialog->reject();
      dialog->selectFile(QString::fromUtf8(c.typed));
      // Later, from a timer of its own: a box the accept may open runs its
      // loop there, and this poll goes on ticking. accept is public in
      // QDialog; QFileDialog's own checks the name.
      QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
    });
    poll.start(5);
    EXPECT_EQ(system_dialogs().ask_file(window, request), c.chosen)
        << (c.typed ? c.typed : "(cancel)");
    EXPECT_EQ(title_seen, "Escolha o arquivo");
  }
  fs::remove_all(folder);
}

// What a screen reader reads, through the same interfaces Qt's AT-SPI
// bridge reads: each control named as the kit was told, linked to its
// caption (also one in another frame), the slider's value in its own units
// and as the text given for it, a change of that text announced, a value
// set by the reader taken as the user's move, the strip a picture with its
// description, the window a window. Qt makes these views with a reader
// there or not.
struct QtAccessibilityTest : QtKitTest {
  template <typename Widget>
  static QAccessibleInterface& reader_view(const Control& control) {
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&widget_of<Widget>(control));
    EXPECT_NE(view, nullptr);
    return *view;
  }

  static std::vector<QString> captions(QAccessibleInterface& view) {
    std::vector<QString> names;
    for (const auto& [other, relation] : view.relations(QAccessible::Label)) {
      names.push_back(other->text(QAccessible::Name));
    }
    return names;
  }
};

TEST_F(QtAccessibilityTest, ControlsAreReadByTheirNamesCaptionsAndValues) {
  std::vector<double> moves;
  NamedControls named(frame, "/tmp/x.mp3", true, [&](double v) { moves.push_back(v); });
  Entry& entry = *named.entry;
  Slider& slider = *named.slider;
  Combo& combo = *named.combo;
  ProgressBar& bar = *named.bar;
  Waveform& strip = *named.strip;
  Button& button = *named.button;
  ObservableNumber& start = named.start;
  ObservableText& start_text = named.start_text;

  struct Expected {
    QAccessibleInterface& view;
    QAccessible::Role role;
    const char* name;
    const char* value;
    std::vector<QString> captions;
  };
  const Expected expected[] = {
      {reader_view<QLineEdit>(entry),
       QAccessible::EditableText,
       "Arquivo MP3",
       "/tmp/x.mp3",
       {"Arquivo MP3:"}},
      {reader_view<QSlider>(slider), QAccessible::Slider, "Início", "00:11", {"Início:"}},
      {reader_view<QComboBox>(combo), QAccessible::ComboBox, "Formato", "SvxLink", {"Formato:"}},
      {reader_view<QProgressBar>(bar), QAccessible::ProgressBar, "Progresso", nullptr, {}},
      {reader_view<QWidget>(strip), QAccessible::Graphic, "Forma de onda", nullptr, {}},
      {reader_view<QPushButton>(button), QAccessible::Button, "Converter", nullptr, {}},
  };
  for (const Expected& e : expected) {
    EXPECT_EQ(e.view.role(), e.role) << e.name;
    EXPECT_EQ(e.view.text(QAccessible::Name), QString::fromUtf8(e.name));
    if (e.value) {
      EXPECT_EQ(e.view.text(QAccessible::Value), QString::fromUtf8(e.value)) << e.name;
    }
    EXPECT_EQ(captions(e.view), e.captions) << e.name;
  }
  EXPECT_EQ(reader_view<QWidget>(strip).text(QAccessible::Description),
            "corte de 00:11 a 01:11 de 01:23");
  EXPECT_FALSE(reader_view<QWidget>(strip).state().focusable);
  QAccessibleInterface* whole = QAccessible::queryAccessibleInterface(&top);
  EXPECT_EQ(whole->role(), QAccessible::Window);
  EXPECT_EQ(whole->text(QAccessible::Name), "Quillmere Qt");
  // The list's entries stay reachable under it, as the popup shows them.
  QAccessibleInterface& list = reader_view<QComboBox>(combo);
  ASSERT_EQ(list.childCount(), 1);
  EXPECT_EQ(list.child(0)->childCount(), 2);

  // The slider's value in its own units, not in QSlider's positions.
  QAccessibleValueInterface* value = reader_view<QSlider>(slider).valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toDouble(), 11.4);
  EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
  EXPECT_EQ(value->maximumValue().toDouble(), 83.0);

  // A new text is read at once (the bus reader's test, atspi_window_test.py,
  // hears the change announced; offscreen Qt has no bridge to tell).
  start_text.set("00:42");
  EXPECT_EQ(reader_view<QSlider>(slider).text(QAccessible::Value), "00:42");

  // A value the reader sets is the user's move, clamped to the range; on a
  // disabled slider, nothing.
  value->setCurrentValue(100.0);
  EXPECT_EQ(moves, std::vector<double>{83.0});
  EXPECT_EQ(start.get(), 83.0);
  slider.set_enabled(false);
  value->setCurrentValue(5.0);
  EXPECT_EQ(moves.size(), 1u);
}

void no_report(QAccessibleEvent*) {}

// A move of the slider a reader stands on is told as the time the label
// shows, with Qt's report of the bare number held back meanwhile (Orca's
// test, orca_speech_test.py, hears that: offscreen Qt hands no report on).
// Here: whichever key makes the move, the slider lands where a slider told
// as Qt tells it lands, its description is the new time, and each hold
// leaves the reports going where they went before.
TEST_F(QtAccessibilityTest, TheFocusedSliderLandsWhereAPlainOneDoes) {
  const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(no_report);
  ObservableNumber told(2.4);
  ObservableNumber plain(2.4);
  ObservableText time("00:02");
  Slider& heard = frame.add_slider({0, 0}, told, 0.0, 83.02, [&](double v) {
    time.set("00:" + std::to_string(static_cast<int>(v)));
  });
  Slider& other = frame.add_slider({1, 0}, plain, 0.0, 83.02, nullptr);
  heard.set_value_text(time);
  auto& focused = widget_of<QSlider>(heard);
  testing::show(window);
  top.activateWindow();
  ASSERT_TRUE(pump_until([&] { return top.isActiveWindow(); }));
  focused.setFocus();
  ASSERT_TRUE(focused.hasFocus());

  const int keys[] = {Qt::Key_Right,  Qt::Key_Right,    Qt::Key_Left, Qt::Key_End,
                      Qt::Key_Left,   Qt::Key_PageDown, Qt::Key_Home, Qt::Key_Left,
                      Qt::Key_PageUp, Qt::Key_PageUp,   Qt::Key_Up,   Qt::Key_Down};
  for (const int key : keys) {
    press_key(focused, key);
    press_key(widget_of<QSlider>(other), key);
    EXPECT_EQ(told.get(), plain.get()) << key;
    EXPECT_EQ(focused.value(), widget_of<QSlider>(other).value()) << key;
    EXPECT_EQ(focused.accessibleDescription(), QString::fromStdString(time.get())) << key;
  }
  EXPECT_EQ(QAccessible::installUpdateHandler(before), &no_report);
}

// QApplication outlives every window: a second window must get a loop that
// really runs, also after a window closed without one (a quit left behind by
// "last window closed" would end the next loop at once).
TEST(QtApplication, EachWindowInTurnRunsItsOwnLoop) {
  {
    Window shown_only("primeira");
    shown_only.native().top->show();
    shown_only.close();
  }
  for (int round = 0; round < 2; ++round) {
    Window window("seguinte");
    bool timer_ran = false;
    window.after(20, [&] {
      timer_ran = true;
      window.close();
    });
    window.run();
    EXPECT_TRUE(timer_ran) << "round " << round;
  }
}

// A worker's Poster and a pending timer may outlive the window; what they
// carry refers to an App that is gone and must never run.
TEST(QtApplication, NothingQueuedRunsAfterTheWindowIsGone) {
  Poster poster;
  bool ran = false;
  {
    Window window("breve");
    poster = window.poster();
    window.post([&] { ran = true; });
    window.after(0, [&] { ran = true; });
  }
  poster([&] { ran = true; });
  testing::process_events();
  testing::process_events();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quillmere::gui
