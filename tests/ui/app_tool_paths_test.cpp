// What the window hands to ffmpeg and ffprobe, with the real tools: a name
// the tools would read as one of their protocols or options, typed into
// "Arquivo MP3" or chosen, is that file for the probe, the conversion and
// the preview; and a cut too short for SvxLink is written whole, completed
// with silence, and the box says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_jobs_fixture.h"
#include "gui/testing/driving.h"
#include "tools/native_path.h"
#include "scoped_current_path.h"
#include "tool_like_names.h"
#include "wav_reader.h"

namespace quillmere::ui {
namespace {

using test::NamedTone;

TEST_F(AppJobs, ANameLikeAToolsProtocolIsThatFileForProbeConversionAndPreview) {
  const fs::path folder = dir.path() / platform::path_from_utf8("protocolos é");
  fs::create_directories(folder);
  for (const NamedTone& named : test::tool_like_names()) test::make_named_tone(folder, named);
  for (const NamedTone& decoy : test::tool_like_decoys()) test::make_named_tone(folder, decoy);
  const test::ScopedCurrentPath here(folder);
  // MP3 frames round a length up by a few hundredths of a second.
  const double slack = 0.08;
  for (const NamedTone& named : test::tool_like_names()) {
    SCOPED_TRACE(named.name);
    // Chosen by its name relative to the working folder: the probe.
    pick_input(named.name);
    ASSERT_TRUE(wait_for_duration());
    EXPECT_NEAR(*app->duration_seconds, named.seconds, slack);

    // Typed, with no duration known: the whole file is converted.
    app->_set_duration(std::nullopt);
    app->input_var.set(named.name);
    app->output_var.set("saída.wav");
    dialogs.boxes.clear();
    convert();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "OK") << dialogs.boxes[0].text;
    EXPECT_NEAR(test::wav_seconds(folder / platform::path_from_utf8("saída.wav")), named.seconds, slack);

    // The preview of the same typed name.
    dialogs.boxes.clear();
    gui::testing::press(*app->play_button);
    ASSERT_TRUE(pump_until([&] { return !app->preview_busy && app->play_button->enabled(); }));
    gui::testing::process_events();
    ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;
    const auto preview = app->preview_wav_path.load();
    ASSERT_TRUE(preview);
    EXPECT_NEAR(test::wav_seconds(*preview), named.seconds, slack);
    app->_stop_audio();
  }
}

// SvxLink keys its transmitter for a clip of fewer than 1024 samples and
// never lets it go: a 30 ms cut comes out as 1024 samples, the cut then
// silence, and the box adds a sentence after its own text. EchoLink keeps
// the cut as it is.
TEST_F(AppJobs, ACutTooShortForSvxLinkIsCompletedWithSilenceAndTheBoxSaysSo) {
  // A WAV: the first few hundredths of a second an MP3 decodes after a
  // seek are silence.
  pick_input(make_mp3("bipe.wav", 1.0));
  ASSERT_TRUE(wait_for_duration());
  gui::testing::move(*app->trim_start_scale, 0.5);
  gui::testing::move(*app->trim_end_scale, 0.53);
  const double cut = app->trim_end_var.get() - app->trim_start_var.get();
  ASSERT_GT(cut, 0.0);
  ASSERT_LT(cut, 0.06);
  convert();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  const fs::path clip = platform::path_from_utf8(app->output_var.get());
  EXPECT_EQ(dialogs.boxes[0].title, "OK") << dialogs.boxes[0].text;
  EXPECT_EQ(dialogs.boxes[0].text,
            "Convertido com sucesso:\n" + tools::native_path_text(clip) +
                "\nCompletado com silêncio até 64 ms, o mínimo que o SvxLink toca.");
  const auto facts = test::read_wav(clip);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->sample_rate, 16000u);
  EXPECT_EQ(facts->data_offset, 44u);
  EXPECT_EQ(facts->frames(), 1024u);

  gui::testing::pick(*app->preset_combo, 1);
  dialogs.boxes.clear();
  convert();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  const fs::path echolink = platform::path_from_utf8(app->output_var.get());
  EXPECT_EQ(dialogs.boxes[0].text, "Convertido com sucesso:\n" + tools::native_path_text(echolink));
  const auto kept = test::read_wav(echolink);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->sample_rate, 8000u);
  EXPECT_NEAR(static_cast<double>(kept->frames()) / 8000, cut, 0.003);
}

}  // namespace
}  // namespace quillmere::ui
