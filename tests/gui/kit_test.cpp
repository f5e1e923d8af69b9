// The widget kit's contract, run on whichever backend the build has: Qt
// (offscreen) natively, Win32 under wine.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gui_pump.h"
#include "platform/gui/widgets.h"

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

TEST_F(KitTest, RequestedSizeGrowsWithContentAndMargins) {
  const Size empty = window.requested_size();
  frame.add_label({0, 0}, "Um texto bastante longo para ocupar espaço na janela");
  const Size with_label = window.requested_size();
  EXPECT_GT(with_label.width, empty.width);
  EXPECT_GT(with_label.height, empty.height);
  // The 12-pixel margin on each side is part of what the window asks for.
  EXPECT_GE(with_label.width, 24);
}

TEST_F(KitTest, BoundLabelAndEntryFollowCodeWithoutHandlers) {
  ObservableText text("antes");
  Label& label = frame.add_label({0, 0}, text);
  Entry& entry = frame.add_entry({0, 1, 1, Align::stretch}, text);
  EXPECT_EQ(label.text(), "antes");
  text.set("Música ação");
  EXPECT_EQ(label.text(), "Música ação");
  // A user's typing writes into the value, and the label bound to it follows.
  entry.user_type("digitado à mão");
  EXPECT_EQ(text.get(), "digitado à mão");
  EXPECT_EQ(label.text(), "digitado à mão");
}

TEST_F(KitTest, DisabledEntryIgnoresTyping) {
  ObservableText text("fixo");
  Entry& entry = frame.add_entry({0, 0}, text);
  entry.set_enabled(false);
  EXPECT_FALSE(entry.enabled());
  entry.user_type("outro");
  EXPECT_EQ(text.get(), "fixo");
  entry.set_enabled(true);
  EXPECT_TRUE(entry.enabled());
}

TEST_F(KitTest, ButtonRunsItsCommandOnlyWhenEnabled) {
  int presses = 0;
  Button& button = frame.add_button({0, 0}, "Procurar...", [&] { ++presses; });
  EXPECT_EQ(button.text(), "Procurar...");
  button.user_press();
  testing::process_events();
  EXPECT_EQ(presses, 1);
  button.set_enabled(false);
  button.user_press();
  testing::process_events();
  EXPECT_EQ(presses, 1);
}

TEST_F(KitTest, SliderKeepsExactDoubleAndRunsCommandOnlyForTheUser) {
  ObservableNumber value(0.0);
  std::vector<double> moves;
  Slider& slider = frame.add_slider({0, 0, 1, Align::stretch}, value, 0.0, 0.0,
                                    [&](double v) { moves.push_back(v); });
  EXPECT_TRUE(slider.enabled());
  slider.set_range(0.0, 125.7);
  EXPECT_EQ(slider.from(), 0.0);
  EXPECT_EQ(slider.to(), 125.7);
  value.set(0.1 + 0.2);  // not representable by any slider position
  EXPECT_EQ(value.get(), 0.1 + 0.2);
  EXPECT_TRUE(moves.empty());

  slider.user_move(50.0);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_NEAR(moves[0], 50.0, 125.7 / 1000);
  EXPECT_NEAR(value.get(), 50.0, 125.7 / 1000);
  // A drag beyond the end stops at the end.
  slider.user_move(400.0);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(value.get(), 125.7);
  // Writing from code after the user moved it still runs nothing.
  value.set(10.0);
  EXPECT_EQ(moves.size(), 2u);

  slider.set_enabled(false);
  slider.user_move(20.0);
  EXPECT_EQ(moves.size(), 2u);
  EXPECT_EQ(value.get(), 10.0);
}

TEST_F(KitTest, ComboIsReadOnlyAndReportsEveryPick) {
  const std::vector<std::string> entries{"SvxLink (WAV PCM 16-bit, mono, 16000 Hz)",
                                         "EchoLink (WAV PCM 16-bit, mono, 8000 Hz)"};
  ObservableText value(entries[0]);
  int picks = 0;
  Combo& combo = frame.add_combo({0, 0, 1, Align::stretch}, value, entries, [&] { ++picks; });
  EXPECT_EQ(combo.text(), entries[0]);
  EXPECT_EQ(combo.entries(), entries);
  EXPECT_FALSE(combo.editable());

  combo.user_pick(1);
  EXPECT_EQ(value.get(), entries[1]);
  EXPECT_EQ(combo.text(), entries[1]);
  // The entry already shown counts as a pick too.
  combo.user_pick(1);
  EXPECT_EQ(picks, 2);

  value.set(entries[0]);
  EXPECT_EQ(combo.text(), entries[0]);
  EXPECT_EQ(picks, 2);

  combo.set_enabled(false);
  combo.user_pick(1);
  EXPECT_EQ(picks, 2);
  combo.set_enabled(true);
  EXPECT_FALSE(combo.editable());
}

TEST_F(KitTest, ProgressBarModesValuesAndAnimation) {
  ProgressBar& bar = frame.add_progress({0, 0, 1, Align::stretch});
  EXPECT_TRUE(bar.determinate());
  EXPECT_EQ(bar.value(), 0);
  EXPECT_FALSE(bar.animating());

  bar.set_indeterminate();
  bar.start(8);
  EXPECT_FALSE(bar.determinate());
  EXPECT_TRUE(bar.animating());
  EXPECT_EQ(bar.step_ms(), 8);
  bar.start(100);  // a start while running changes nothing
  EXPECT_EQ(bar.step_ms(), 8);
  bar.stop();
  EXPECT_FALSE(bar.animating());
  bar.start();
  EXPECT_EQ(bar.step_ms(), ProgressBar::kDefaultStepMs);
  bar.stop();

  bar.set_determinate();
  bar.set_value(42);
  EXPECT_TRUE(bar.determinate());
  EXPECT_EQ(bar.value(), 42);
  bar.set_value(250);
  EXPECT_EQ(bar.value(), 100);
  bar.set_value(-3);
  EXPECT_EQ(bar.value(), 0);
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
  Button& failing = frame.add_button({0, 0}, "Falha", [] { throw std::runtime_error("falhou"); });
  ::testing::internal::CaptureStderr();
  failing.user_press();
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

TEST_F(KitTest, TabVisitsEnabledControlsInCreationOrder) {
  ObservableText a, b;
  ObservableNumber n;
  Entry& first = frame.add_entry({0, 0}, a);
  Button& skipped = frame.add_button({0, 1}, "Desligado", [] {});
  Frame& inner = frame.add_frame({1, 0, 2, Align::stretch});
  Button& in_frame = inner.add_button({0, 0}, "Dentro", [] {});
  Slider& slider = frame.add_slider({2, 0, 1, Align::stretch}, n, 0, 1, [](double) {});
  Entry& last = frame.add_entry({3, 0}, b);
  frame.add_label({4, 0}, "não recebe foco");
  skipped.set_enabled(false);
  const std::vector<Control*> expected{&first, &in_frame, &slider, &last};
  EXPECT_EQ(window.tab_order(), expected);
}

}  // namespace
}  // namespace quillmere::gui
