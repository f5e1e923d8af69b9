// The window with the real ffmpeg and ffprobe of the test set-up chosen as a
// user would, and its dialogs and boxes answered by the kit's dialog hook.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui_pump.h"
#include "platform/gui/dialogs.h"
#include "platform/paths.h"
#include "test_support.h"
#include "ui/app.h"

namespace quillmere::ui {

namespace fs = std::filesystem;
using gui::FileDialogRequest;
using gui::MessageBoxRequest;
using test::pump_until;
using test::ScopedEnv;
using test::TempDir;

// Answers the dialogs from a script and records every dialog and box, with
// the state of the window at the moment a box opened.
struct ScriptedDialogs {
  std::deque<std::optional<std::string>> answers;
  std::vector<FileDialogRequest> asked;
  std::vector<MessageBoxRequest> boxes;
  std::function<void()> on_box;
  gui::testing::DialogHook hook;

  ScriptedDialogs() {
    hook.file = [this](const FileDialogRequest& request) {
      asked.push_back(request);
      if (answers.empty()) return std::optional<std::string>();
      auto answer = answers.front();
      answers.pop_front();
      return answer;
    };
    hook.message = [this](const MessageBoxRequest& request) {
      boxes.push_back(request);
      if (on_box) on_box();
    };
    gui::testing::install_dialog_hook(&hook);
  }
  ~ScriptedDialogs() { gui::testing::install_dialog_hook(nullptr); }
};

class AppJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::test_ffmpeg_path().empty() || test::test_ffprobe_path().empty()) {
      GTEST_SKIP() << "no ffmpeg/ffprobe for the tests";
    }
    // The window starts with no tool found; the tests choose the real ones.
    no_path = std::make_unique<ScopedEnv>("PATH", std::string());
    app = std::make_unique<App>();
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

  void pick_input(const std::string& path) {
    dialogs.answers.push_back(path);
    app->_pick_input();
  }

  bool wait_for_duration() {
    return pump_until([&] { return app->duration_seconds.has_value(); });
  }

  // Presses "Converter" and waits until the window has been restored.
  void convert() {
    app->convert_button->user_press();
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
