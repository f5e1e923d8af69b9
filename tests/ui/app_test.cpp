// The main window's rules, driven through the widget kit as a user would:
// the same tests run on the Qt backend natively and the Win32 one under wine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gui/testing/driving.h"
#include "gui/widgets.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"
#include "tools/native_path.h"
#include "tools/tool_locator.h"
#include "ui/app.h"
#include "ui/window_fit.h"

namespace quillmere::ui {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// The format list's two entries, spelt exactly as the combo shows them; SvxLink is listed first,
// is the starting choice and is the preset that _selected_preset falls back to (16000 Hz, as
// checked below).
constexpr const char* kSvxLink = "SvxLink (WAV PCM 16-bit, mono, 16000 Hz)";
constexpr const char* kEchoLink = "EchoLink (WAV PCM 16-bit, mono, 8000 Hz)";
// The text ffmpeg_var holds whenever no ffmpeg location is stored, whatever the input and output
// fields say.
constexpr const char* kNotFound = "ffmpeg: não encontrado (instale ou selecione/baixe)";
// The button names the tool's file as the system spells it.
#ifdef _WIN32
constexpr const char* kSelectFfmpeg = "Selecionar ffmpeg.exe";
#else
// Without _WIN32 the tool's file has no extension, so the button text carries none either.
constexpr const char* kSelectFfmpeg = "Selecionar ffmpeg";
#endif

// A PATH that holds stand-ins for ffmpeg and ffprobe, or nothing at all.
class ToolPath {
 public:
  explicit ToolPath(bool with_tools) {
    if (with_tools) {
      for (const char* stem : {"ffmpeg", "ffprobe"}) {
        fs::copy_file(platform::path_from_utf8(test::fake_tool_path()),
                      dir_.path() / platform::path_from_utf8(tools::tool_file_name(stem)));
      }
    }
    // PATH is replaced by this one folder, so without tools nothing on the real system can be
    // found; PATHEXT is pinned so the Windows search tries only .COM and .EXE.
    path_ = std::make_unique<ScopedEnv>("PATH", platform::path_to_utf8(dir_.path()));
    pathext_ = std::make_unique<ScopedEnv>("PATHEXT", std::string(".COM;.EXE"));
  }
  fs::path tool(const char* stem) const {
    return dir_.path() / platform::path_from_utf8(tools::tool_file_name(stem));
  }

 private:
  // A space and non-ASCII letters in the folder name make the PATH value go through the UTF-8
  // conversions. Members are destroyed in reverse order, so both ScopedEnv objects go before this
  // folder.
  TempDir dir_{"ferramentas ção"};
  std::unique_ptr<ScopedEnv> path_;
  std::unique_ptr<ScopedEnv> pathext_;
};

// Any control that is not a Button maps to an empty string, so an unexpected Tab stop still shows
// up in the list as "".
std::string button_text(gui::Control* control) {
  if (auto* button = dynamic_cast<gui::Button*>(control)) return button->text();
  return {};
}

struct AppTest : ::testing::Test {
  explicit AppTest(bool with_tools = true) : tools(with_tools) {}
  ToolPath tools;
  std::unique_ptr<App> app = std::make_unique<App>();

  // The controls Tab stops at; a hidden or disabled control is passed by, which is how these tests
  // read "enabled".
  std::vector<gui::Control*> enabled() const { return gui::testing::tab_order(*app->root); }
  // The enabled controls, each by its button text or by its field.
  std::vector<std::string> enabled_names() const {
    // Fields, sliders, the combo and the checkboxes are matched by pointer, because their text
    // would change with what was typed or picked.
    std::vector<std::string> names;
    for (gui::Control* c : enabled()) {
      if (c == app->input_entry) names.push_back("input_entry");
      else if (c == app->output_entry) names.push_back("output_entry");
      else if (c == app->trim_start_scale) names.push_back("trim_start_scale");
      else if (c == app->trim_end_scale) names.push_back("trim_end_scale");
      else if (c == app->preset_combo) names.push_back("preset_combo");
      else if (c == app->normalize_check) names.push_back("normalize_check");
      else if (c == app->trim_silence_check) names.push_back("trim_silence_check");
      else names.push_back(button_text(c));
    }
    return names;
  }
};

// Builds the same fixture with an empty tool folder, so the App starts with neither ffmpeg nor
// ffprobe found.
struct AppWithoutTools : AppTest {
  AppWithoutTools() : AppTest(false) {}
};

using Names = std::vector<std::string>;

// Tab's stops as the build offers them: "Baixar ffmpeg" is hidden where no
// download is offered, and Tab passes a hidden button by.
Names offered(Names names) {
  // Where kDownloadOffered is false the download button is not a Tab stop, so the expected list
  // drops it.
  if (!ui::kDownloadOffered) std::erase(names, "Baixar ffmpeg");
  return names;
}

TEST_F(AppTest, StartsWithToolsFoundAndNothingChosen) {
  EXPECT_EQ(app->root->title(), "Quillmere");
  // The search spells the extension as PATHEXT does (".EXE" on Windows).
  ASSERT_TRUE(app->ffmpeg_path.load());
  EXPECT_TRUE(fs::equivalent(*app->ffmpeg_path.load(), tools.tool("ffmpeg")));
  EXPECT_EQ(app->ffmpeg_var.get(), "ffmpeg: " + tools::native_path_text(*app->ffmpeg_path.load()));
  ASSERT_TRUE(app->ffprobe_path.load());
  EXPECT_TRUE(fs::equivalent(*app->ffprobe_path.load(), tools.tool("ffprobe")));
  EXPECT_FALSE(app->duration_seconds);
  EXPECT_EQ(app->duration_var.get(), "Duração: -");
  EXPECT_EQ(app->trim_start_text.get(), "00:00");
  EXPECT_EQ(app->trim_end_text.get(), "00:00");
  EXPECT_EQ(app->trim_start_value->text(), "00:00");
  EXPECT_EQ(app->trim_end_value->text(), "00:00");
  EXPECT_EQ(app->preset_combo->text(), kSvxLink);
  EXPECT_EQ(app->preset_combo->entries(), (Names{kSvxLink, kEchoLink}));
  EXPECT_FALSE(gui::testing::editable(*app->preset_combo));
  EXPECT_TRUE(app->progress->determinate());
  EXPECT_EQ(app->progress->value(), 0);
  // Enabled, in keyboard order: Play, Parar, Converter and the sliders wait;
  // the options for the air follow the format list, both off.
  EXPECT_EQ(enabled_names(),
            offered(Names{"input_entry", "Procurar...", "preset_combo", "normalize_check",
                          "trim_silence_check", "output_entry", "Escolher...",
                          kSelectFfmpeg, "Baixar ffmpeg"}));
  EXPECT_FALSE(app->normalize_var.get());
  EXPECT_FALSE(app->trim_silence_var.get());
}

// Filled fields are not enough: without a stored ffmpeg location _refresh_buttons keeps both Play
// and Converter off.
TEST_F(AppWithoutTools, StartsWithoutFfmpegAndKeepsPlayAndConvertOff) {
  EXPECT_EQ(app->ffmpeg_var.get(), kNotFound);
  EXPECT_FALSE(app->ffmpeg_path.load());
  EXPECT_FALSE(app->ffprobe_path.load());
  gui::testing::type(*app->input_entry, "/musica/a.mp3");
  gui::testing::type(*app->output_entry, "/musica/a.wav");
  app->_refresh_buttons();
  EXPECT_FALSE(app->play_button->enabled());
  EXPECT_FALSE(app->convert_button->enabled());
  EXPECT_EQ(app->ffmpeg_var.get(), kNotFound);
}

TEST_F(AppTest, BusyStateTogglesExactlyItsControls) {
  // While busy only the three file-picking buttons remain stops; the fields, combo, checkboxes,
  // sliders and Play/Parar/Converter are all off.
  app->_set_busy(true);
  EXPECT_EQ(enabled_names(), (Names{"Procurar...", "Escolher...", kSelectFfmpeg}));
  app->_set_busy(false);
  EXPECT_EQ(enabled_names(),
            offered(Names{"input_entry", "Procurar...", "Play", "Parar", "trim_start_scale",
                          "trim_end_scale", "preset_combo", "normalize_check", "trim_silence_check",
                          "output_entry", "Escolher...", kSelectFfmpeg, "Baixar ffmpeg",
                          "Converter"}));
  // Leaving the busy state frees the sliders but leaves their range alone.
  EXPECT_EQ(app->trim_start_scale->to(), 0.0);
  EXPECT_EQ(app->trim_end_scale->to(), 0.0);
  EXPECT_EQ(app->trim_start_text.get(), "00:00");
  EXPECT_FALSE(gui::testing::editable(*app->preset_combo));
  // Index 1 is the second entry, so preset_var then holds the EchoLink text.
  gui::testing::pick(*app->preset_combo, 1);
  EXPECT_EQ(app->preset_var.get(), kEchoLink);
}

TEST_F(AppTest, ButtonRulesFollowToolTextsAndPreviewFlags) {
  // Reading the rows: Converter needs a tool, a non-blank input and a non-blank output; Play needs
  // a tool and a non-blank input and no running render; Parar is on while preview_busy or
  // preview_active is set, even with no tool (row 8).
  const struct {
    bool tool;
    const char* input;
    const char* output;
    bool busy, active;
    bool convert, play, stop;
  } cases[] = {
      {true, "a.mp3", "a.wav", false, false, true, true, false},
      {false, "a.mp3", "a.wav", false, false, false, false, false},
      {true, " \t ", "a.wav", false, false, false, false, false},
      {true, "a.mp3", "  ", false, false, false, true, false},
      {true, "", "", false, false, false, false, false},
      {true, "a.mp3", "a.wav", true, false, true, false, true},
      {true, "a.mp3", "a.wav", false, true, true, true, true},
      {false, "", "", true, true, false, false, true},
      {true, " x ", " y ", false, false, true, true, false},
  };
  // The location the fixture found, kept so each case can put it back after a case that stored
  // nothing.
  const ToolLocation found = app->ffmpeg_path.load();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + "|" + c.output);
    app->ffmpeg_path.store(c.tool ? found : std::nullopt);
    app->input_var.set(c.input);
    app->output_var.set(c.output);
    app->preview_busy = c.busy;
    app->preview_active = c.active;
    app->_refresh_buttons();
    EXPECT_EQ(app->convert_button->enabled(), c.convert);
    EXPECT_EQ(app->play_button->enabled(), c.play);
    EXPECT_EQ(app->stop_button->enabled(), c.stop);
    EXPECT_EQ(app->ffmpeg_var.get(), c.tool ? "ffmpeg: " + tools::native_path_text(*found)
                                            : std::string(kNotFound));
    // The texts keep their blanks; only the rule ignores them.
    EXPECT_EQ(app->input_var.get(), c.input);
  }
}

// Typing sets the bound variables but runs no rule, so both buttons stay off until
// _refresh_buttons is called.
TEST_F(AppTest, TypingChangesNoStateUntilARefresh) {
  gui::testing::type(*app->input_entry, "C:/música/a.mp3");
  gui::testing::type(*app->output_entry, "C:/música/a.wav");
  EXPECT_EQ(app->input_var.get(), "C:/música/a.mp3");
  EXPECT_FALSE(app->convert_button->enabled());
  EXPECT_FALSE(app->play_button->enabled());
  // A pick in the format list refreshes nothing by itself either until its
  // handler does; the refresh after it enables both.
  app->_refresh_buttons();
  EXPECT_TRUE(app->convert_button->enabled());
  EXPECT_TRUE(app->play_button->enabled());
}

// Only the presence of a stored location counts: a path whose folder does not exist still enables
// Play and Converter.
TEST_F(AppTest, MissingFfmpegFileStillCountsAsChosen) {
  TempDir dir;
  const fs::path gone = dir.path() / "sumiu" / "ffmpeg.exe";
  app->ffmpeg_path.store(gone);
  app->input_var.set("a.mp3");
  app->output_var.set("a.wav");
  app->_refresh_buttons();
  EXPECT_EQ(app->ffmpeg_var.get(), "ffmpeg: " + tools::native_path_text(gone));
  EXPECT_TRUE(app->play_button->enabled());
  EXPECT_TRUE(app->convert_button->enabled());
}

TEST_F(AppTest, SetDurationOpensTheSlidersOverTheWholeFile) {
  // 125.7 s is shown as 02:05 (2 min, 5 s, fraction dropped); both sliders then span 0 to 125.7
  // and the end starts at the full length.
  app->_set_duration(125.7);
  EXPECT_EQ(app->duration_var.get(), "Duração: 02:05");
  EXPECT_TRUE(app->trim_start_scale->enabled());
  EXPECT_TRUE(app->trim_end_scale->enabled());
  for (gui::Slider* s : {app->trim_start_scale, app->trim_end_scale}) {
    EXPECT_EQ(s->from(), 0.0);
    EXPECT_EQ(s->to(), 125.7);
  }
  EXPECT_EQ(app->trim_start_var.get(), 0.0);
  EXPECT_EQ(app->trim_end_var.get(), 125.7);
  EXPECT_EQ(app->trim_start_value->text(), "00:00");
  EXPECT_EQ(app->trim_end_value->text(), "02:05");

  // Clearing the duration returns both values and the range to 0 and disables the sliders again.
  app->_set_duration(std::nullopt);
  EXPECT_EQ(app->duration_var.get(), "Duração: -");
  EXPECT_EQ(app->trim_start_var.get(), 0.0);
  EXPECT_EQ(app->trim_end_var.get(), 0.0);
  EXPECT_EQ(app->trim_end_text.get(), "00:00");
  EXPECT_FALSE(app->trim_start_scale->enabled());
  EXPECT_FALSE(app->trim_end_scale->enabled());
  EXPECT_EQ(app->trim_end_scale->to(), 0.0);
}

TEST_F(AppTest, NewDurationKeepsEarlierTrimValuesThatFit) {
  // Start 10 and end 20 are set before each new duration: 30 keeps both; 15 pulls only the end
  // down to 15; 8 sends the start back to 0 and the end to 8.
  const struct {
    double duration, start, end;
    const char *start_text, *end_text;
  } cases[] = {
      {30, 10, 20, "00:10", "00:20"},
      {15, 10, 15, "00:10", "00:15"},
      {8, 0, 8, "00:00", "00:08"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration);
    app->_set_duration(std::nullopt);
    app->_set_busy(false);  // frees the sliders without a duration
    app->trim_start_var.set(10);
    app->trim_end_var.set(20);
    app->_set_duration(c.duration);
    EXPECT_EQ(app->trim_start_var.get(), c.start);
    EXPECT_EQ(app->trim_end_var.get(), c.end);
    EXPECT_EQ(app->trim_start_text.get(), c.start_text);
    EXPECT_EQ(app->trim_end_text.get(), c.end_text);
  }
}

// Moving the end to 30 while the start sits at 50 drags the end up to 50; EXPECT_NEAR allows for
// slider steps.
TEST_F(AppTest, EndSliderNeverStaysBelowTheStart) {
  app->_set_duration(100);
  gui::testing::move(*app->trim_start_scale, 50);
  gui::testing::move(*app->trim_end_scale, 30);
  EXPECT_EQ(app->trim_end_var.get(), app->trim_start_var.get());
  EXPECT_NEAR(app->trim_end_var.get(), 50, 0.1);
  EXPECT_EQ(app->trim_start_text.get(), "00:50");
  EXPECT_EQ(app->trim_end_text.get(), "00:50");

  // Start set directly to 10, end moved to 60, then the start moved to 80 pushes the end along to
  // 80 (01:20).
  app->trim_start_var.set(10);
  gui::testing::move(*app->trim_end_scale, 60);
  gui::testing::move(*app->trim_start_scale, 80);
  EXPECT_NEAR(app->trim_end_var.get(), 80, 0.1);
  EXPECT_EQ(app->trim_start_text.get(), "01:20");
  EXPECT_EQ(app->trim_end_text.get(), "01:20");
}

// _on_trim_change limits only the displayed texts to 0..duration: -5 shows as 00:00 and 250 as
// 01:40 (100 s); the variables keep what was set.
TEST_F(AppTest, TrimTextsShowClampedValuesWithoutWritingTheStart) {
  app->_set_duration(100);
  app->trim_start_var.set(-5);
  app->trim_end_var.set(250);
  app->_on_trim_change();
  EXPECT_EQ(app->trim_start_var.get(), -5);  // only the texts are clamped
  EXPECT_EQ(app->trim_end_var.get(), 250);
  EXPECT_EQ(app->trim_start_text.get(), "00:00");
  EXPECT_EQ(app->trim_end_text.get(), "01:40");
}

// The minimum size is the fitted size, and the width is at least min(760, max(300, screen width -
// 40)); on a 1280-wide screen that is 760, on a 320-wide one 300.
TEST_F(AppTest, WindowFitsItsContentAndTheScreen) {
  const gui::Size screen = app->root->screen_size();
  const gui::Size fitted = fitted_window_size(app->root->requested_size(), screen);
  EXPECT_EQ(app->root->min_size(), fitted);
  EXPECT_GE(fitted.width, std::min(760, std::max(300, screen.width - 40)));

  // A 320x240 screen is smaller than the 300 floor allows in height, and the window still gets
  // 300x300 as both its minimum and its size.
  app->_ensure_window_fits({320, 240});
  EXPECT_EQ(app->root->min_size(), (gui::Size{300, 300}));
  EXPECT_EQ(app->root->size(), (gui::Size{300, 300}));
}

TEST_F(AppTest, SelectedPresetFallsBackToTheFirstFormat) {
  EXPECT_EQ(app->_selected_preset().sample_rate, 16000);
  gui::testing::pick(*app->preset_combo, 1);
  EXPECT_EQ(app->_selected_preset().sample_rate, 8000);
  // "EchoLink" alone matches no entry's full text, so the preset falls back to the first, 16000
  // Hz.
  app->preset_var.set("EchoLink");
  EXPECT_EQ(app->_selected_preset().sample_rate, 16000);
}

// With nothing playing, stopping twice changes nothing; Play stays on because it needs only the
// tool and the input, not the output.
TEST_F(AppTest, StopAudioWithNoPreviewTwiceLeavesTheSameState) {
  app->input_var.set("a.mp3");
  app->_stop_audio();
  app->_stop_audio();
  EXPECT_FALSE(app->stop_button->enabled());
  EXPECT_TRUE(app->play_button->enabled());
  EXPECT_FALSE(app->preview_busy);
  EXPECT_FALSE(app->preview_active);
}

TEST_F(AppTest, StopAudioEndsARunningRenderAndDeletesItsFile) {
  TempDir dir;
  const fs::path wav = dir.path() / platform::path_from_utf8("prévia.wav");
  test::write_file(wav, "RIFF");
  // A child that would sleep for a minute stands in for a running render; storing it with
  // preview_busy makes Parar the only preview button on.
  auto child = platform::ChildProcess::start({test::test_child_path(), "sleep", "60000"});
  app->preview_proc.store(child);
  app->preview_wav_path.store(wav);
  app->preview_busy = true;
  app->input_var.set("a.mp3");
  app->_refresh_buttons();
  EXPECT_TRUE(app->stop_button->enabled());
  EXPECT_FALSE(app->play_button->enabled());

  gui::testing::press(*app->stop_button);
  // Ended by the stop, not after its minute of sleep.
  EXPECT_NE(child->wait().exit_code, 0);
  EXPECT_FALSE(fs::exists(wav));
  EXPECT_FALSE(app->preview_proc.load());
  EXPECT_FALSE(app->preview_wav_path.load());
  EXPECT_FALSE(app->preview_busy);
  EXPECT_FALSE(app->preview_active);
  EXPECT_FALSE(app->stop_button->enabled());
  EXPECT_TRUE(app->play_button->enabled());
}

TEST_F(AppTest, RunRefreshesTheButtonsOnceAfterStarting) {
  gui::testing::type(*app->input_entry, "a.mp3");
  gui::testing::type(*app->output_entry, "a.wav");
  bool convert_before = true;
  // At 1 ms into run the typed fields have not yet enabled Converter; the window is closed at 600
  // ms, after which both buttons are on.
  app->root->after(1, [&] { convert_before = app->convert_button->enabled(); });
  app->root->after(600, [&] { app->root->close(); });
  app->run();
  EXPECT_FALSE(convert_before);
  EXPECT_TRUE(app->convert_button->enabled());
  EXPECT_TRUE(app->play_button->enabled());
}

TEST_F(AppTest, ClosingTheWindowEndsThePreviewAndDeletesItsFile) {
  const test::TempDir dir("prévia fechada");
  const fs::path wav = dir.path() / "previa_1.wav";
  test::write_file(wav, "RIFF");
  app->preview_wav_path.store(wav);
  app->preview_active = true;
  // Closing while a preview is active must delete its WAV and clear the stored path and flag.
  app->root->after(1, [&] { app->root->close(); });
  app->run();
  EXPECT_FALSE(fs::exists(wav));
  EXPECT_FALSE(app->preview_active);
  EXPECT_FALSE(app->preview_wav_path.load());
}

TEST_F(AppTest, AFailingClosureLeavesTheWindowRunning) {
  bool later = false;
  ::testing::internal::CaptureStderr();
  // Closures are posted from another thread and run in order on the window's loop: the throwing
  // one first, then the flag setter, then the close.
  std::thread worker([this, &later] {
    app->post([] { throw std::runtime_error("falha de teste"); });
    app->post([&later] { later = true; });
    app->post([this] { app->root->close(); });
  });
  app->run();
  worker.join();
  // The thrown message must reach stderr, and the closure after it must still have run.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(later);
  EXPECT_NE(err.find("falha de teste"), std::string::npos) << err;
}

}  // namespace
}  // namespace quillmere::ui
