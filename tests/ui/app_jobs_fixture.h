// The window with the real ffmpeg and ffprobe of the test set-up chosen as a
// user would, and its dialogs and boxes answered by the kit's dialog hook.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "gui/dialogs.h"
#include "gui/testing/driving.h"
#include "gui_pump.h"
#include "platform/paths.h"
#include "scripted_dialogs.h"
#include "test_support.h"
#include "tools/text_util.h"
#include "tools/tool_locator.h"
#include "ui/app.h"

namespace quillmere::ui {

namespace fs = std::filesystem;
using gui::FileDialogRequest;
using gui::MessageBoxRequest;
using test::pump_until;
using test::ScriptedDialogs;
using test::ScopedEnv;
using test::TempDir;

class AppJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::test_ffmpeg_path().empty() || test::test_ffprobe_path().empty()) {
      GTEST_SKIP() << "no ffmpeg/ffprobe for the tests";
    }
    // The window starts with no tool found; the tests choose the real ones.
    no_path = std::make_unique<ScopedEnv>("PATH", std::string());
    app = std::make_unique<App>(dialogs);
    // The real tools, chosen as the user would through the dialog.
    dialogs.answers.push_back(test::test_ffmpeg_path());
    app->_pick_ffmpeg();
    ASSERT_TRUE(app->ffprobe_path.load());
  }

  // An MP3 of `seconds` in a folder with spaces and accents.
  std::string make_mp3(const std::string& name, double seconds) {
    const std::string path = dir.file("Músicas da repetidora/" + name);
    fs::create_directories(platform::path_from_utf8(path).parent_path());
    test::make_tone(path, seconds);
    return path;
  }

  // The tests' stand-in tool (support/fake_tool.cpp) named as ffmpeg, in a
  // folder of its own. Made once no probe runs: a child started while the
  // copy is being written keeps the copy open for writing, and the copy then
  // cannot be run ("Text file busy").
  fs::path stand_in_tool(const std::string& folder = "lento") {
    const fs::path tool =
        dir.path() / folder / platform::path_from_utf8(tools::tool_file_name("ffmpeg"));
    fs::create_directories(tool.parent_path());
    fs::copy_file(platform::path_from_utf8(test::fake_tool_path()), tool);
    return tool;
  }

  void pick_input(const std::string& path) {
    dialogs.answers.push_back(path);
    app->_pick_input();
  }

  // An MP3 of `seconds` chosen as the input, its duration awaited, and the
  // sliders moved by the user to cut from `start` to `end`: the cut's length
  // as the sliders then hold it.
  double pick_and_cut(const std::string& name, double seconds, double start, double end) {
    pick_input(make_mp3(name, seconds));
    EXPECT_TRUE(wait_for_duration());
    gui::testing::move(*app->trim_start_scale, start);
    gui::testing::move(*app->trim_end_scale, end);
    return app->trim_end_var.get() - app->trim_start_var.get();
  }

  // The length of the input the entry names, not an earlier one's.
  bool wait_for_duration() {
    return pump_until([&] {
      return app->duration_seconds.has_value() &&
             app->duration_input == std::string(tools::trim_white_space(app->input_var.get()));
    });
  }

  // Presses "Converter" and waits until the window has been restored.
  void convert() {
    gui::testing::press(*app->convert_button);
    ASSERT_TRUE(
        pump_until([&] { return !dialogs.boxes.empty() && app->download_button->enabled(); }));
    gui::testing::process_events();
  }

  std::unique_ptr<ScopedEnv> no_path;
  ScriptedDialogs dialogs;
  TempDir dir{"conversão teste"};
  std::unique_ptr<App> app;
};

}  // namespace quillmere::ui
