// The widget kit's contract, run on whichever backend the build has: Qt
// (offscreen) natively, Win32 under wine. The computations both backends
// share have their own tests beside this one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gui/dialogs.h"
#include "gui/testing/driving.h"
#include "gui/widgets.h"
#include "gui_pump.h"
#include "scripted_dialogs.h"

namespace quillmere::gui {
namespace {

using test::pump_until;

struct KitTest : ::testing::Test {
  Window window{"Quillmere teste"};
  Frame& frame = window.content(12);
};

TEST_F(KitTest, WindowKeepsTitleAndSizes) {
  EXPECT_EQ(window.title(), "Quillmere teste");
  window.set_min_size({400, 300});
  window.set_size({500, 350});
  testing::process_events();
  EXPECT_EQ(window.min_size(), (Size{400, 300}));
  EXPECT_EQ(window.size(), (Size{500, 350}));
  const Size screen = window.screen_size();
  EXPECT_GT(screen.width, 0);
  EXPECT_GT(screen.height, 0);
}

// Code's sizes against the minimum: a higher minimum grows the window and
// code never makes it smaller than its minimum, but a size asked for below
// the minimum is not lost: it waits, and takes effect (as far as the new
// minimum allows) once the minimum is lowered. App sets the size first and
// the minimum after when it fits the window to a small screen.
struct SizeStep {
  enum { size, minimum } what;
  Size value;
};

struct SizeCase {
  const char* name;
  std::vector<SizeStep> steps;
  Size expected;
};

TEST(KitWindow, ASizeBelowTheMinimumWaitsForTheMinimumToBeLowered) {
  const SizeCase cases[] = {
      {"a size above the minimum takes effect at once",
       {{SizeStep::minimum, {200, 200}}, {SizeStep::size, {500, 350}}},
       {500, 350}},
      {"a higher minimum grows the window",
       {{SizeStep::size, {300, 200}}, {SizeStep::minimum, {400, 300}}},
       {400, 300}},
      {"code cannot make the window smaller than its minimum",
       {{SizeStep::minimum, {400, 300}}, {SizeStep::size, {100, 100}}},
       {400, 300}},
      {"a size below the minimum takes effect when the minimum is lowered",
       {{SizeStep::minimum, {760, 430}},
        {SizeStep::size, {300, 300}},
        {SizeStep::minimum, {300, 300}}},
       {300, 300}},
      {"a size waiting takes what a lowered minimum allows",
       {{SizeStep::minimum, {400, 300}},
        {SizeStep::size, {300, 200}},
        {SizeStep::minimum, {350, 250}}},
       {350, 250}},
      {"a minimum raised after the size still grows the window",
       {{SizeStep::size, {300, 300}}, {SizeStep::minimum, {400, 320}}},
       {400, 320}},
  };
  for (const SizeCase& c : cases) {
    Window window("Quillmere tamanhos");
    Size minimum{};
    for (const SizeStep& step : c.steps) {
      if (step.what == SizeStep::size) {
        window.set_size(step.value);
      } else {
        window.set_min_size(step.value);
        minimum = step.value;
      }
    }
    testing::process_events();
    EXPECT_EQ(window.size(), c.expected) << c.name;
    EXPECT_EQ(window.min_size(), minimum) << c.name;
  }
}

TEST_F(KitTest, RequestedSizeGrowsWithContentAndMargins) {
  const Size empty = window.requested_size();
  frame.add_label({.row = 0, .column = 0}, "Um texto bastante longo para ocupar espaço na janela");
  const Size with_label = window.requested_size();
  EXPECT_GT(with_label.width, empty.width);
  EXPECT_GT(with_label.height, empty.height);
  // The 12-pixel margin on each side is part of what the window asks for.
  EXPECT_GE(with_label.width, 24);
}

TEST_F(KitTest, BoundLabelAndEntryFollowCodeWithoutHandlers) {
  ObservableText text("antes");
  Label& label = frame.add_label({.row = 0, .column = 0}, text);
  Entry& entry = frame.add_entry({.row = 0, .column = 1, .align = Align::stretch}, text);
  EXPECT_EQ(label.text(), "antes");
  text.set("Música ação");
  EXPECT_EQ(label.text(), "Música ação");
  // A user's typing writes into the value, and the label bound to it follows.
  testing::type(entry, "digitado à mão");
  EXPECT_EQ(text.get(), "digitado à mão");
  EXPECT_EQ(label.text(), "digitado à mão");
}

TEST_F(KitTest, DisabledEntryIgnoresTyping) {
  ObservableText text("fixo");
  Entry& entry = frame.add_entry({.row = 0, .column = 0}, text);
  entry.set_enabled(false);
  EXPECT_FALSE(entry.enabled());
  testing::type(entry, "outro");
  EXPECT_EQ(text.get(), "fixo");
  entry.set_enabled(true);
  EXPECT_TRUE(entry.enabled());
}

TEST_F(KitTest, ButtonRunsItsCommandOnlyWhenEnabled) {
  int presses = 0;
  Button& button = frame.add_button({.row = 0, .column = 0}, "Procurar...", [&] { ++presses; });
  EXPECT_EQ(button.text(), "Procurar...");
  testing::press(button);
  testing::process_events();
  EXPECT_EQ(presses, 1);
  button.set_enabled(false);
  testing::press(button);
  testing::process_events();
  EXPECT_EQ(presses, 1);
}

TEST_F(KitTest, SliderKeepsExactDoubleAndRunsCommandOnlyForTheUser) {
  ObservableNumber value(0.0);
  std::vector<double> moves;
  Slider& slider = frame.add_slider({.row = 0, .column = 0, .align = Align::stretch}, value, 0.0,
                                    0.0, [&](double v) { moves.push_back(v); });
  EXPECT_TRUE(slider.enabled());
  slider.set_range(0.0, 125.7);
  EXPECT_EQ(slider.from(), 0.0);
  EXPECT_EQ(slider.to(), 125.7);
  value.set(0.1 + 0.2);  // not representable by any slider position
  EXPECT_EQ(value.get(), 0.1 + 0.2);
  EXPECT_TRUE(moves.empty());

  testing::move(slider, 50.0);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_NEAR(moves[0], 50.0, 125.7 / 1000);
  EXPECT_NEAR(value.get(), 50.0, 125.7 / 1000);
  // A drag beyond the end stops at the end.
  testing::move(slider, 400.0);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(value.get(), 125.7);
  // Writing from code after the user moved it still runs nothing.
  value.set(10.0);
  EXPECT_EQ(moves.size(), 2u);

  slider.set_enabled(false);
  testing::move(slider, 20.0);
  EXPECT_EQ(moves.size(), 2u);
  EXPECT_EQ(value.get(), 10.0);
}

TEST_F(KitTest, ComboIsReadOnlyAndReportsEveryPick) {
  const std::vector<std::string> entries{"SvxLink (WAV PCM 16-bit, mono, 16000 Hz)",
                                         "EchoLink (WAV PCM 16-bit, mono, 8000 Hz)"};
  ObservableText value(entries[0]);
  int picks = 0;
  Combo& combo = frame.add_combo({.row = 0, .column = 0, .align = Align::stretch}, value, entries,
                                 [&] { ++picks; });
  EXPECT_EQ(combo.text(), entries[0]);
  EXPECT_EQ(combo.entries(), entries);
  EXPECT_FALSE(testing::editable(combo));

  testing::pick(combo, 1);
  EXPECT_EQ(value.get(), entries[1]);
  EXPECT_EQ(combo.text(), entries[1]);
  // The entry already shown counts as a pick too.
  testing::pick(combo, 1);
  EXPECT_EQ(picks, 2);

  value.set(entries[0]);
  EXPECT_EQ(combo.text(), entries[0]);
  EXPECT_EQ(picks, 2);

  combo.set_enabled(false);
  testing::pick(combo, 1);
  EXPECT_EQ(picks, 2);
  combo.set_enabled(true);
  EXPECT_FALSE(testing::editable(combo));
}

TEST_F(KitTest, CheckBoxFollowsItsFlagBothWays) {
  ObservableFlag value{false};
  CheckBox& box =
      frame.add_check_box({.row = 0, .column = 0, .align = Align::left}, "Cortar silêncio", value);
  EXPECT_EQ(box.text(), "Cortar silêncio");
  EXPECT_FALSE(box.checked());
  testing::toggle(box);
  EXPECT_TRUE(value.get());
  EXPECT_TRUE(box.checked());
  value.set(false);  // from code: the box shows it
  EXPECT_FALSE(box.checked());
  box.set_enabled(false);
  testing::toggle(box);  // a disabled box takes no click
  EXPECT_FALSE(value.get());
  EXPECT_FALSE(box.checked());
  box.set_enabled(true);
  testing::toggle(box);
  testing::toggle(box);
  EXPECT_FALSE(value.get());
}

// What each backend's bar reports after the calls App makes.
struct ProgressCase {
  const char* name;
  void (*act)(ProgressBar&);
  bool determinate;
  int value;
  bool animating;
  int step_ms;
};

TEST_F(KitTest, ProgressBarReportsModeValueAndAnimation) {
  constexpr int kDefault = ProgressBar::kDefaultStepMs;
  const ProgressCase cases[] = {
      {"a new bar is determinate, empty and still", [](ProgressBar&) {}, true, 0, false, 0},
      {"start names its interval", [](ProgressBar& b) { b.start(8); }, true, 0, true, 8},
      {"start with no interval takes the default", [](ProgressBar& b) { b.start(); }, true, 0, true,
       kDefault},
      {"start(0) takes the default", [](ProgressBar& b) { b.start(0); }, true, 0, true, kDefault},
      {"a negative interval takes the default", [](ProgressBar& b) { b.start(-5); }, true, 0, true,
       kDefault},
      {"a start while running changes nothing",
       [](ProgressBar& b) {
         b.start(8);
         b.start(100);
       },
       true, 0, true, 8},
      {"stop stills the bar",
       [](ProgressBar& b) {
         b.start(8);
         b.stop();
       },
       true, 0, false, 0},
      {"a start after a stop takes its own interval",
       [](ProgressBar& b) {
         b.start(8);
         b.stop();
         b.start();
       },
       true, 0, true, kDefault},
      {"an indeterminate bar is still until started", [](ProgressBar& b) { b.set_indeterminate(); },
       false, 0, false, 0},
      {"an indeterminate bar animates once started",
       [](ProgressBar& b) {
         b.set_indeterminate();
         b.start(8);
       },
       false, 0, true, 8},
      {"the animation carries over a change of mode",
       [](ProgressBar& b) {
         b.set_indeterminate();
         b.start(8);
         b.set_determinate();
       },
       true, 0, true, 8},
      {"a value is kept", [](ProgressBar& b) { b.set_value(42); }, true, 42, false, 0},
      {"a value above 100 is 100", [](ProgressBar& b) { b.set_value(250); }, true, 100, false, 0},
      {"a value below 0 is 0", [](ProgressBar& b) { b.set_value(-3); }, true, 0, false, 0},
      {"a value written while indeterminate is kept for later",
       [](ProgressBar& b) {
         b.set_indeterminate();
         b.set_value(42);
         b.set_determinate();
       },
       true, 42, false, 0},
  };
  int row = 0;
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressBar& bar = frame.add_progress({.row = row++, .column = 0, .align = Align::stretch});
    c.act(bar);
    EXPECT_EQ(bar.determinate(), c.determinate);
    EXPECT_EQ(bar.value(), c.value);
    EXPECT_EQ(bar.animating(), c.animating);
    EXPECT_EQ(bar.step_ms(), c.step_ms);
  }
}

// The backend's timer drives the model: a started determinate bar moves and
// wraps past 100 to the start, and a stopped one holds its value.
TEST_F(KitTest, AStartedDeterminateBarStepsAndWrapsAt100) {
  ProgressBar& bar = frame.add_progress({.row = 0, .column = 0, .align = Align::stretch});
  bar.set_value(97);
  bar.start(1);
  ASSERT_TRUE(pump_until([&] { return bar.value() < 97; }));
  bar.stop();
  const int stopped_at = bar.value();
  testing::process_events();
  EXPECT_EQ(bar.value(), stopped_at);
}

TEST_F(KitTest, PostedClosuresRunInPostOrderAcrossThreads) {
  std::vector<int> order;
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  std::atomic<int> sequence{0};
  std::vector<int> posted_order;
  std::mutex posted_mutex;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        // The ticket and the post happen under one lock, so the post order
        // is known; the loop must run the closures in that order.
        std::lock_guard lock(posted_mutex);
        const int ticket = sequence++;
        window.post([&order, ticket] { order.push_back(ticket); });
      }
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(pump_until([&] { return order.size() == kThreads * kEach; }));
  for (int i = 0; i < kThreads * kEach; ++i) ASSERT_EQ(order[i], i);
}

TEST_F(KitTest, FailuresInHandlersAndClosuresDoNotStopTheLoop) {
  int after_failure = 0;
  Button& failing = frame.add_button({.row = 0, .column = 0}, "Falha",
                                     [] { throw std::runtime_error("falhou"); });
  ::testing::internal::CaptureStderr();
  testing::press(failing);
  window.post([] { throw std::runtime_error("falha postada"); });
  window.post([&] { ++after_failure; });
  window.after(1, [] { throw std::runtime_error("falha no timer"); });
  window.after(5, [&] { ++after_failure; });
  const bool done = pump_until([&] { return after_failure == 2; });
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(done);
  EXPECT_NE(err.find("falhou"), std::string::npos) << err;
  EXPECT_NE(err.find("falha postada"), std::string::npos) << err;
  EXPECT_NE(err.find("falha no timer"), std::string::npos) << err;
}

TEST_F(KitTest, RunReturnsWhenTheWindowIsClosedAndLaterPostsAreDropped) {
  bool timer_ran = false;
  window.after(50, [&] {
    timer_ran = true;
    window.close();
  });
  window.run();
  EXPECT_TRUE(timer_ran);
  bool late = false;
  window.post([&] { late = true; });
  testing::process_events();
  EXPECT_FALSE(late);
}

// Once the window is closed no box or dialog opens for it, also one asked
// for before the loop has wound down: with no window behind it, a box would
// keep the program alive, unseen, until somebody answered it. Posts from
// then on are dropped, also those made in the closing turn itself.
TEST_F(KitTest, NoBoxOrDialogOpensForAClosedWindow) {
  test::ScriptedDialogs dialogs;
  bool late_post = false;
  std::optional<std::string> answer = "não perguntado";
  window.after(1, [&] {
    window.close();
    dialogs.show_message(window, {MessageBoxRequest::Kind::error, "Erro", "tarde demais"});
    FileDialogRequest request;
    request.title = "Selecione um arquivo MP3";
    answer = dialogs.ask_file(window, request);
    window.post([&] {
      late_post = true;
      dialogs.show_message(window, {MessageBoxRequest::Kind::info, "OK", "mais tarde ainda"});
    });
  });
  window.run();
  testing::process_events();
  EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_FALSE(answer);
  EXPECT_FALSE(late_post);
}

// A worker must post to the window, never touch it: debug builds stop at
// the first touch from another thread. Posting from one is fine (above).
TEST(GuiThreadDeathTest, ADebugBuildStopsAtATouchFromAnotherThread) {
#ifdef NDEBUG
  GTEST_SKIP() << "release builds do not check the thread";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    void (*touch)(Window&, ObservableText&, Label&);
  };
  const Case cases[] = {
      {"an observable written", [](Window&, ObservableText& t, Label&) { t.set("outro"); }},
      {"an observable read", [](Window&, ObservableText& t, Label&) { (void)t.get(); }},
      {"a control read", [](Window&, ObservableText&, Label& l) { (void)l.text(); }},
      {"a window resized",
       [](Window& w, ObservableText&, Label&) {
         w.set_size({300, 200});
       }},
      {"a second window made", [](Window&, ObservableText&, Label&) { Window other("outra"); }},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          Window window("Quillmere teste");
          ObservableText text("um");
          Label& label = window.content(0).add_label({.row = 0, .column = 0}, text);
          std::thread([&] { c.touch(window, text, label); }).join();
        },
        "fora da linha de execução da janela")
        << c.name;
  }
#endif
}

TEST_F(KitTest, WaveformReportsPressAndDragInSecondsOfTheSound) {
  frame.set_column_weight(0, 1);
  struct Report {
    double seconds;
    bool pressed;
  };
  std::vector<Report> reports;
  Waveform& strip = frame.add_waveform({.row = 0, .column = 0, .align = Align::stretch}, 72,
                                       [&](double at, bool pressed) {
                                         reports.push_back({at, pressed});
                                       });
  window.set_size({600, 200});
  testing::show(window);
  const int width = strip.width();
  ASSERT_GT(width, 100);
  EXPECT_EQ(strip.seconds(), 0.0);

  // Without a length there is nothing to point at.
  testing::press(strip, width / 2);
  testing::release(strip);
  EXPECT_TRUE(reports.empty());

  strip.set_envelope({{-0.5f, 0.5f}, {-1.0f, 1.0f}, {0.0f, 0.0f}}, 90.0);
  strip.set_cut(10.0, 80.0);
  EXPECT_EQ(strip.columns(), 3u);
  EXPECT_EQ(strip.seconds(), 90.0);
  EXPECT_EQ(strip.cut_start(), 10.0);
  EXPECT_EQ(strip.cut_end(), 80.0);

  testing::press(strip, 0);
  testing::drag(strip, width / 2);
  testing::drag(strip, width * 4);  // beyond the right edge
  testing::release(strip);
  testing::drag(strip, width / 3);  // the button is up: no drag
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].seconds, 0.0);
  EXPECT_TRUE(reports[0].pressed);
  EXPECT_NEAR(reports[1].seconds, 45.0, 90.0 / width);
  EXPECT_FALSE(reports[1].pressed);
  EXPECT_EQ(reports[2].seconds, 90.0);
  EXPECT_FALSE(reports[2].pressed);

  strip.set_enabled(false);
  testing::press(strip, width / 2);
  testing::drag(strip, width / 4);
  testing::release(strip);
  EXPECT_EQ(reports.size(), 3u);

  // The strip is read with the mouse only.
  strip.set_enabled(true);
  EXPECT_TRUE(testing::tab_order(window).empty());
}

TEST_F(KitTest, DroppedFilesReachTheCommandInOrder) {
  frame.add_label({.row = 0, .column = 0}, "Solte aqui");
  testing::drop(window, {"/tmp/nada.mp3"});  // no command yet: ignored

  std::vector<std::vector<std::string>> drops;
  window.on_files_dropped([&](const std::vector<std::string>& paths) { drops.push_back(paths); });
  const std::vector<std::string> paths{
#ifdef _WIN32
      "C:\\Áudio de teste\\vinheta final.mp3", "C:\\b.ogg"
#else
      "/tmp/Áudio de teste/vinheta final.mp3", "/tmp/b.ogg"
#endif
  };
  testing::drop(window, paths);
  testing::process_events();
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], paths);
}

TEST_F(KitTest, TabVisitsEnabledControlsInCreationOrder) {
  ObservableText a, b;
  ObservableNumber n;
  Entry& first = frame.add_entry({.row = 0, .column = 0}, a);
  Button& skipped = frame.add_button({.row = 0, .column = 1}, "Desligado", [] {});
  Frame& inner =
      frame.add_frame({.row = 1, .column = 0, .column_span = 2, .align = Align::stretch});
  Button& in_frame = inner.add_button({.row = 0, .column = 0}, "Dentro", [] {});
  Slider& slider =
      frame.add_slider({.row = 2, .column = 0, .align = Align::stretch}, n, 0, 1, [](double) {});
  Entry& last = frame.add_entry({.row = 3, .column = 0}, b);
  frame.add_label({.row = 4, .column = 0}, "não recebe foco");
  skipped.set_enabled(false);
  const std::vector<Control*> expected{&first, &in_frame, &slider, &last};
  EXPECT_EQ(testing::tab_order(window), expected);
}

}  // namespace
}  // namespace quillmere::gui
