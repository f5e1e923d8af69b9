// The progress bar's model, which both backends drive.
#include "gui/progress_model.h"

#include <gtest/gtest.h>

namespace quillmere::gui {
namespace {

// Steps wrap after 99: for example, 98 plus three steps goes 99, 0, 1, and a hundred steps from 0
// make a full round back to 0. A start of 100 steps to 1, as a start of 0 would.
TEST(ProgressModel, StepsByOneAndWrapsAt100) {
  struct Case {
    int from;
    int steps;
    int to;
  };
  const Case cases[] = {
      {0, 1, 1}, {41, 3, 44}, {98, 1, 99}, {99, 1, 0}, {98, 3, 1}, {100, 1, 1}, {0, 100, 0},
  };
  for (const Case& c : cases) {
    // A fresh model for each case, so no value or step count carries over from the one before.
    ProgressModel model;
    model.set_value(c.from);
    for (int i = 0; i < c.steps; ++i) model.step();
    EXPECT_EQ(model.value(), c.to) << c.from << " + " << c.steps << " steps";
  }
}

// What a backend paints: a step timer, a moving busy indicator, the share
// filled. An indeterminate bar not yet started must stand still.
TEST(ProgressModel, TellsTheBackendWhatMoves) {
  struct Case {
    const char* name;
    void (*act)(ProgressModel&);
    bool stepping;
    bool busy;
    int shown_value;
  };
  const Case cases[] = {
      {"a new bar stands still", [](ProgressModel&) {}, false, false, 0},
      {"a determinate bar started is stepped", [](ProgressModel& m) { m.start(8); }, true, false,
       0},
      {"an indeterminate bar stands still until started",
       [](ProgressModel& m) { m.set_determinate(false); }, false, false, 0},
      {"an indeterminate bar started shows the busy indicator",
       [](ProgressModel& m) {
         m.set_determinate(false);
         m.start(8);
       },
       false, true, 0},
      {"an indeterminate bar stopped stands still again",
       [](ProgressModel& m) {
         m.set_determinate(false);
         m.start(8);
         m.stop();
       },
       false, false, 0},
      {"an indeterminate bar shows no value",
       [](ProgressModel& m) {
         // The value is set before the bar turns indeterminate, yet it shows 0.
         m.set_value(42);
         m.set_determinate(false);
       },
       false, false, 0},
      {"a determinate bar shows its value",
       [](ProgressModel& m) {
         // The value is set while the bar is indeterminate and shows once it is determinate again.
         // The bar was never started, so it is not stepping.
         m.set_determinate(false);
         m.set_value(42);
         m.set_determinate(true);
       },
       false, false, 42},
  };
  for (const Case& c : cases) {
    ProgressModel model;
    // Each case runs its actions first, then checks all three outputs against one model.
    c.act(model);
    EXPECT_EQ(model.stepping(), c.stepping) << c.name;
    EXPECT_EQ(model.busy(), c.busy) << c.name;
    EXPECT_EQ(model.shown_value(), c.shown_value) << c.name;
  }
}

}  // namespace
}  // namespace quillmere::gui
