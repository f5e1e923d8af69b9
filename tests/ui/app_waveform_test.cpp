// The waveform strip and dropped files, on the real window with the real
// ffmpeg and ffprobe: what is drawn for a chosen input, which decode and
// which probe may show their results, pressing and dragging on the strip,
// and a drop taken as "Procurar..." takes a file.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app_jobs_fixture.h"
#include "gui/testing/driving.h"
#include "tools/output_name.h"
#include "tools/waveform_envelope.h"

namespace quillmere::ui {
namespace {

class AppWaveform : public AppJobs {
 protected:
  // Lets the loop run for `ms` milliseconds: results that are not meant to
  // arrive have had their chance.
  void pump_for(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pump_until([&] { return std::chrono::steady_clock::now() >= until; }, ms + 5000);
  }
};

TEST_F(AppWaveform, AChosenInputIsDrawnWithTheCut) {
  EXPECT_EQ(app->waveform->seconds(), 0.0);  // nothing to draw yet
  pick_input(make_mp3("vinheta.mp3", 4.0));
  ASSERT_TRUE(pump_until([&] { return app->envelope.has_value() && app->duration_seconds; }));
  EXPECT_EQ(app->waveform->columns(), tools::kEnvelopeColumns);
  EXPECT_NEAR(app->waveform->seconds(), 4.0, 0.1);
  EXPECT_EQ(app->waveform->cut_start(), 0.0);
  EXPECT_EQ(app->waveform->cut_end(), *app->duration_seconds);
  // The tone, an eighth of full scale, shows.
  int loudest = 0;
  for (const tools::EnvelopePeak& p : app->envelope->columns) loudest = std::max<int>(loudest, p.high);
  EXPECT_GT(loudest, 2000);

  // The strip follows a slider at once, and the sliders follow the strip.
  gui::testing::move(*app->trim_start_scale, 1.0);
  EXPECT_EQ(app->waveform->cut_start(), app->trim_start_var.get());

  // An input ffmpeg cannot read leaves the strip empty, without a word.
  const std::string broken = dir.file("quebrado.mp3");
  test::write_file(platform::path_from_utf8(broken), "isto não é áudio");
  pick_input(broken);
  EXPECT_EQ(app->waveform->columns(), 0u);
  pump_for(1500);
  EXPECT_FALSE(app->envelope);
  EXPECT_EQ(app->waveform->columns(), 0u);
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(AppWaveform, ANewerInputEndsTheOlderDecodeAndOnlyItsOwnResultsShow) {
  const std::string older = make_mp3("antiga.mp3", 2.0);
  const std::string newer = make_mp3("nova.mp3", 3.0);
  const fs::path real_ffmpeg = *app->ffmpeg_path.load();
  const fs::path real_ffprobe = *app->ffprobe_path.load();

  // The older input is read by stand-ins that take their time and then
  // answer for a 100-second file, as a slow disk or a long file would.
  const fs::path stand_in = platform::path_from_utf8(test::fake_tool_path());
  ScopedEnv slow{"QM_FAKE_SLEEP_MS", std::string("2500")};
  ScopedEnv answer{"QM_FAKE_OUT", std::string("100.000000\n")};
  app->ffmpeg_path.store(stand_in);
  app->ffprobe_path.store(stand_in);
  pick_input(older);
  ASSERT_TRUE(pump_until([&] { return app->envelope_proc.load() != nullptr; }));
  const auto older_decode = app->envelope_proc.load();

  app->ffmpeg_path.store(real_ffmpeg);
  app->ffprobe_path.store(real_ffprobe);
  pick_input(newer);
  EXPECT_TRUE(pump_until([&] { return !older_decode->running(); }))
      << "the older input's decode still runs";
  ASSERT_TRUE(pump_until([&] { return app->envelope.has_value() && app->duration_seconds; }));
  // The stand-in probe answers after the real one: its 100 seconds belong
  // to the older input and never show.
  pump_for(3500);
  ASSERT_TRUE(app->duration_seconds);
  EXPECT_NEAR(*app->duration_seconds, 3.0, 0.1);
  EXPECT_EQ(app->duration_var.get(), "Duração: 00:03");
  EXPECT_NEAR(app->envelope->seconds, 3.0, 0.1);
  EXPECT_NEAR(app->waveform->seconds(), 3.0, 0.1);
}

// A time of the cut as its label shows it, whole minutes and whole seconds
// ("01:05"), written here rather than taken from the window.
std::string minutes_and_seconds(double seconds) {
  const long whole = static_cast<long>(std::floor(seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld", whole / 60, whole % 60);
  return text;
}

// Presses and drags on the strip over a 100-second input, given as shares
// of its length (the place on the strip that shows that time), against
// where the cut then stands.
TEST_F(AppWaveform, PressingAndDraggingMovesTheNearerEndByTheSlidersRules) {
  struct Step {
    enum { press, drag, release } what;
    double share = 0;
  };
  struct Case {
    const char* name;
    double start, end;  // the cut before
    std::vector<Step> steps;
    double expected_start, expected_end;
  };
  const Case cases[] = {
      {"a press near the start moves the start, the drag carries it",
       0, 100, {{Step::press, 0.1}, {Step::drag, 0.3}, {Step::release}}, 30, 100},
      {"a press near the end moves the end", 0, 100, {{Step::press, 0.9}, {Step::release}}, 0, 90},
      {"a press inside the cut takes the nearer end", 20, 60, {{Step::press, 0.45}}, 20, 45},
      {"a start dragged past the end pushes the end along", 0, 50,
       {{Step::press, 0.05}, {Step::drag, 0.8}, {Step::release}}, 80, 80},
      {"an end dragged below the start stops at the start", 40, 60,
       {{Step::press, 0.58}, {Step::drag, 0.1}, {Step::release}}, 40, 40},
      {"a drag beyond the strip stops at its end", 0, 50,
       {{Step::press, 0.5}, {Step::drag, 3.0}, {Step::release}}, 0, 100},
      {"a drag after the release moves nothing", 10, 90,
       {{Step::press, 0.2}, {Step::release}, {Step::drag, 0.6}}, 20, 90},
  };
  app->root->set_size({900, app->root->size().height});
  gui::testing::show(*app->root);
  const int width = app->waveform->width();
  ASSERT_GT(width, 200);
  for (const Case& c : cases) {
    app->_set_duration(100.0);
    app->trim_start_var.set(c.start);
    app->trim_end_var.set(c.end);
    app->_on_trim_change();
    for (const Step& step : c.steps) {
      // Beyond the end, past the strip's right edge as well.
      const int x = step.share <= 1.0 ? app->waveform->x_of(step.share * 100.0)
                                      : static_cast<int>(std::lround(step.share * width));
      if (step.what == Step::press) gui::testing::press(*app->waveform, x);
      if (step.what == Step::drag) gui::testing::drag(*app->waveform, x);
      if (step.what == Step::release) gui::testing::release(*app->waveform);
    }
    gui::testing::release(*app->waveform);
    const double tolerance = 100.0 / (width - 1);
    EXPECT_NEAR(app->trim_start_var.get(), c.expected_start, tolerance) << c.name;
    EXPECT_NEAR(app->trim_end_var.get(), c.expected_end, tolerance) << c.name;
    // The labels and the strip follow as for a slider's move.
    EXPECT_EQ(app->trim_start_text.get(), minutes_and_seconds(app->trim_start_var.get())) << c.name;
    EXPECT_EQ(app->trim_end_text.get(), minutes_and_seconds(app->trim_end_var.get())) << c.name;
    EXPECT_EQ(app->waveform->cut_start(), app->trim_start_var.get()) << c.name;
    EXPECT_EQ(app->waveform->cut_end(), app->trim_end_var.get()) << c.name;
  }

  // Without a duration the strip takes no press; busy, it is off.
  app->_set_duration(std::nullopt);
  gui::testing::press(*app->waveform, width / 2);
  EXPECT_EQ(app->trim_start_var.get(), 0.0);
  EXPECT_EQ(app->trim_end_var.get(), 0.0);
  app->_set_duration(100.0);
  app->_set_busy(true);
  EXPECT_FALSE(app->waveform->enabled());
  app->_set_busy(false);
  EXPECT_TRUE(app->waveform->enabled());
}

TEST_F(AppWaveform, ADroppedFileIsTakenAsProcurarTakesIt) {
  const std::string first = make_mp3("solta aqui.mp3", 2.0);
  const std::string second = make_mp3("outra.mp3", 3.0);
  gui::testing::pick(*app->preset_combo, 1);
  gui::testing::drop(*app->root, {first, second});
  gui::testing::process_events();
  EXPECT_EQ(app->input_var.get(), first);
  EXPECT_EQ(app->output_var.get(), tools::default_output_path(first, 8000));
  ASSERT_TRUE(pump_until([&] { return app->envelope.has_value() && app->duration_seconds; }));
  EXPECT_NEAR(*app->duration_seconds, 2.0, 0.1);
  EXPECT_TRUE(app->play_button->enabled());
  EXPECT_TRUE(app->convert_button->enabled());
  EXPECT_TRUE(dialogs.asked.size() == 1u) << "a drop asks nothing";  // only the ffmpeg chooser
}

}  // namespace
}  // namespace quillmere::ui
