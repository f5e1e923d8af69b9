// The clip the window writes is the cut it shows: for a newly chosen file,
// for a path typed into the entry, and for an input whose length the probe
// misreads. The clips are measured by the tests' own WAV reader; the inputs'
// real lengths by a decode of the test's own ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <locale>
#include <optional>
#include <sstream>
#include <string>

#include "app_cut_oracle.h"
#include "app_jobs_fixture.h"
#include "gui/testing/driving.h"
#include "misread_mp3.h"
#include "tools/native_path.h"
#include "wav_reader.h"

namespace quillmere::ui {
namespace {

constexpr const char* kOtherFilesCut =
    "A duração e o corte mostrados são de outro arquivo. Escolha este arquivo com "
    "\"Procurar...\" ou aguarde a duração dele aparecer.";

class AppCut : public AppJobs {
 protected:
  std::string tone(const std::string& name, double seconds) {
    const std::string path = dir.file(name);
    test::make_tone(path, seconds);
    return path;
  }

  bool wait_for_duration_of(double seconds) {
    return pump_until(
        [&] { return app->duration_seconds && std::abs(*app->duration_seconds - seconds) < 0.1; });
  }

  // The seconds of the clip the last "OK" box reported.
  std::optional<double> clip_seconds() {
    const auto wav = test::read_wav(platform::path_from_utf8(app->output_var.get()));
    if (!wav || wav->sample_rate == 0) return std::nullopt;
    return static_cast<double>(wav->frames()) / wav->sample_rate;
  }
};

// A 0.05 s file, then a 10 s one: the cut is the whole of the second, the
// text under the end slider says so, and the clip is 10 s long. A cut the
// user narrowed on one file does not carry over to the next either.
TEST_F(AppCut, ANewFileIsCutWholeWhateverTheLastOneLeft) {
  pick_input(tone("curto.wav", 0.05));
  ASSERT_TRUE(wait_for_duration());
  EXPECT_EQ(app->trim_end_var.get(), *app->duration_seconds);

  pick_input(tone("longo.mp3", 10.0));
  ASSERT_TRUE(wait_for_duration_of(10.0));
  EXPECT_EQ(app->trim_start_var.get(), 0.0);
  EXPECT_EQ(app->trim_end_var.get(), *app->duration_seconds);
  EXPECT_EQ(app->trim_end_text.get(), "00:10");
  convert();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  ASSERT_EQ(dialogs.boxes[0].title, "OK") << dialogs.boxes[0].text;
  const auto seconds = clip_seconds();
  ASSERT_TRUE(seconds);
  EXPECT_NEAR(*seconds, 10.0, kClipTolerance);

  gui::testing::move(*app->trim_start_scale, 1.0);
  gui::testing::move(*app->trim_end_scale, 2.0);
  pick_input(tone("médio.wav", 3.0));
  ASSERT_TRUE(wait_for_duration_of(3.0));
  EXPECT_EQ(app->trim_start_var.get(), 0.0);
  EXPECT_EQ(app->trim_end_var.get(), *app->duration_seconds);
  EXPECT_EQ(app->trim_start_text.get(), "00:00");
  EXPECT_EQ(app->trim_end_text.get(), "00:03");
}

// Typing starts nothing, so a typed path has no length of its own yet: the
// window refuses to cut it by the length of the file it shows, for
// "Converter" and "Play" alike, and nothing is written or played. The same
// holds for a chosen file whose length has not arrived yet.
TEST_F(AppCut, AnInputIsNeverCutByAnotherFilesLength) {
  const std::string shown = tone("dez.mp3", 10.0);
  const std::string typed = tone("vinte.mp3", 20.0);
  pick_input(shown);
  ASSERT_TRUE(wait_for_duration_of(10.0));
  const fs::path output = platform::path_from_utf8(app->output_var.get());
  gui::testing::type(*app->input_entry, typed);

  const struct {
    const char* name;
    gui::Button* button;
  } presses[] = {{"Converter", app->convert_button}, {"Play", app->play_button}};
  for (const auto& press : presses) {
    SCOPED_TRACE(press.name);
    dialogs.boxes.clear();
    gui::testing::press(*press.button);
    gui::testing::process_events();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, MessageBoxRequest::Kind::error);
    EXPECT_EQ(dialogs.boxes[0].title, "Erro");
    EXPECT_EQ(dialogs.boxes[0].text, kOtherFilesCut);
    EXPECT_FALSE(app->preview_busy);
    EXPECT_TRUE(app->input_entry->enabled());
    EXPECT_FALSE(fs::exists(output));
  }

  // Blanks around the path the window measured name the same file.
  gui::testing::type(*app->input_entry, "  " + shown + " ");
  dialogs.boxes.clear();
  convert();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "OK") << dialogs.boxes[0].text;

  // Chosen, and pressed before its length has come back.
  pick_input(typed);
  dialogs.boxes.clear();
  gui::testing::press(*app->convert_button);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].text, kOtherFilesCut);

  // Once it has, the whole of it is converted.
  ASSERT_TRUE(wait_for_duration_of(20.0));
  dialogs.boxes.clear();
  convert();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  ASSERT_EQ(dialogs.boxes[0].title, "OK") << dialogs.boxes[0].text;
  const auto seconds = clip_seconds();
  ASSERT_TRUE(seconds);
  EXPECT_NEAR(*seconds, 20.0, kClipTolerance);
}

// The probe reads a length more than twice the audio's. Once the waveform
// is decoded, the sliders span the audio the strip shows, and a cut to
// their end, with the level options as without, is the audio that is there.
TEST_F(AppCut, AMisreadLengthGivesWayToTheDecodedAudio) {
  const std::string mp3 = dir.file("sem índice.mp3");
  test::make_misread_mp3(mp3, 12.0);
  const double real = decoded_seconds(mp3);
  const std::optional<double> probed = probed_seconds(mp3);
  ASSERT_TRUE(probed);
  ASSERT_GT(*probed, real + 5) << "the probe no longer misreads this file";

  pick_input(mp3);
  ASSERT_TRUE(pump_until([&] {
    return app->envelope && app->duration_seconds &&
           std::abs(*app->duration_seconds - real) < kClipTolerance;
  }));
  EXPECT_EQ(app->trim_end_scale->to(), *app->duration_seconds);
  EXPECT_NEAR(app->waveform->seconds(), *app->duration_seconds, kClipTolerance);
  EXPECT_EQ(app->trim_end_var.get(), *app->duration_seconds);

  gui::testing::move(*app->trim_start_scale, 4.0);
  gui::testing::move(*app->trim_end_scale, 20.0);  // no further than the audio
  EXPECT_EQ(app->trim_end_var.get(), *app->duration_seconds);
  for (gui::CheckBox* option : {app->normalize_check, app->trim_silence_check}) {
    SCOPED_TRACE(option->text());
    if (!option->checked()) gui::testing::toggle(*option);
    dialogs.boxes.clear();
    convert();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    ASSERT_EQ(dialogs.boxes[0].title, "OK") << dialogs.boxes[0].text;
    const auto seconds = clip_seconds();
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, real - app->trim_start_var.get(), kClipTolerance);
  }
}

}  // namespace
}  // namespace quillmere::ui
