// The window's rules that need no window: formats, times, sizes, the cut.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "ui/cut_handle.h"
#include "ui/cut_range.h"
#include "ui/presets.h"
#include "ui/time_text.h"
#include "ui/window_fit.h"

namespace quillmere::ui {
namespace {

// Each case pairs seconds with the expected text: fractions are cut, not rounded (59.99 gives
// 00:59, 3599.999 gives 59:59), negatives show as 00:00, and minutes do not wrap at an hour (6000
// gives 100:00).
TEST(FormatMmss, CutsFractionsAndHasNoUpperLimit) {
  const std::pair<double, const char*> cases[] = {
      {-5, "00:00"},    {0, "00:00"},     {59.99, "00:59"},   {60, "01:00"},
      {125.7, "02:05"}, {599.9, "09:59"}, {6000, "100:00"},   {3599.999, "59:59"},
      {61.0000001, "01:01"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(_format_mmss(seconds), text) << seconds;
}

TEST(NearerHandle, ThePressTakesTheNearerEndAndTiesWidenTheCut) {
  struct Case {
    double start, end, at;
    CutHandle expected;
  };
  constexpr CutHandle S = CutHandle::start, E = CutHandle::end;
  // A press nearer one end takes that end; exactly half way (50 in 10..90) takes the end. On a
  // one-point cut a press before it takes the start and one at or after it takes the end, so
  // dragging opens the cut towards the press.
  const Case cases[] = {
      {10, 90, 0, S},  {10, 90, 30, S}, {10, 90, 70, E},  {10, 90, 100, E},
      {10, 90, 50, E},  // half way: the end
      {40, 40, 10, S},  {40, 40, 70, E}, {40, 40, 40, E},  // one point: towards the press
      {0, 0, 0, E},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearer_handle(c.start, c.end, c.at), c.expected) << c.start << ".." << c.end << " at " << c.at;
  }
}

TEST(Presets, LabelPicksItsRowAndAnythingElseTheFirst) {
  EXPECT_EQ(preset_for_label("EchoLink (WAV PCM 16-bit, mono, 8000 Hz)").sample_rate, 8000);
  EXPECT_EQ(preset_for_label("SvxLink (WAV PCM 16-bit, mono, 16000 Hz)").sample_rate, 16000);
  // A label without an exact match, even just the first word of a row or an empty string, falls
  // back to the first row, whose rate is 16000.
  EXPECT_EQ(preset_for_label("EchoLink").sample_rate, 16000);
  EXPECT_EQ(preset_for_label("").sample_rate, 16000);
}

TEST(FittedWindowSize, KeepsTheDesignSizeWithinTheScreen) {
  const struct {
    Size requested, screen, fitted;
  } cases[] = {
      {{700, 400}, {960, 600}, {760, 430}},
      {{900, 500}, {960, 600}, {900, 500}},
      {{700, 400}, {640, 480}, {600, 400}},
      {{700, 400}, {320, 240}, {300, 300}},
      {{2000, 2000}, {320, 240}, {300, 300}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fitted_window_size(c.requested, c.screen), c.fitted)
        << c.requested.width << "x" << c.requested.height;
  }
}

// Cases as the window meets them: a new duration after an earlier file's
// cut, the sliders moved past each other or past the input, a press on the
// strip outside it.
TEST(CutRange, ANewDurationKeepsTheCutThatFits) {
  const struct {
    CutRange before;
    double duration;
    CutRange after;
  } cases[] = {
      {{10, 20}, 30, {10, 20}},   {{10, 20}, 15, {10, 15}}, {{10, 20}, 8, {0, 8}},
      {{0, 0}, 125.7, {0, 125.7}},  // the first duration: the whole input
      {{-3, 20}, 30, {0, 20}},      {{5, -1}, 30, {5, 30}},  {{5, 5}, 30, {0, 30}},
  };
  // A start past the new duration resets to the whole input (10..20 of 8 gives 0..8), while an end
  // past it is only clipped. A negative start becomes 0, a negative end becomes the duration, and
  // an empty cut such as 5..5 or 0..0 takes the whole input.
  for (const auto& c : cases) {
    const CutRange after = cut_for_new_duration(c.before, c.duration);
    EXPECT_EQ(after.start, c.after.start) << c.before.start << ".." << c.before.end << " of " << c.duration;
    EXPECT_EQ(after.end, c.after.end) << c.before.start << ".." << c.before.end << " of " << c.duration;
  }
}

TEST(CutRange, TheShownCutStaysInTheInputAndTheEndFollowsTheStart) {
  const struct {
    CutRange values;
    double duration;
    CutRange shown;
    bool end_follows;
  } cases[] = {
      {{10, 20}, 100, {10, 20}, false},  {{50, 30}, 100, {50, 50}, true},
      {{80, 60}, 100, {80, 80}, true},   {{-5, 120}, 100, {0, 100}, false},
      {{120, 130}, 100, {100, 100}, false}, {{120, 50}, 100, {100, 100}, true},
      {{40, -2}, 100, {40, 40}, true},
  };
  for (const auto& c : cases) {
    // Both ends are clamped into 0..duration; when the end lies below the start it is shown at the
    // start and flagged. 120..130 clamps to 100..100 without the flag, but 120..50 sets it.
    const ShownCut shown = shown_cut(c.values, c.duration);
    EXPECT_EQ(shown.cut.start, c.shown.start) << c.values.start << ".." << c.values.end;
    EXPECT_EQ(shown.cut.end, c.shown.end) << c.values.start << ".." << c.values.end;
    EXPECT_EQ(shown.end_follows_start, c.end_follows) << c.values.start << ".." << c.values.end;
  }
  for (const auto& [at, within] : {std::pair{-4.0, 0.0}, {0.0, 0.0}, {37.5, 37.5}, {140.0, 100.0}}) {
    EXPECT_EQ(within_input(at, 100), within) << at;
  }
  // A NaN position comes back as NaN rather than being clamped.
  EXPECT_TRUE(std::isnan(within_input(std::nan(""), 100)));
}

}  // namespace
}  // namespace quillmere::ui
