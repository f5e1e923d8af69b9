// "Baixar ffmpeg" against the local HTTPS server: the real Windows tools
// fetched, installed beside the program and found again. This binary lives
// in a folder of its own, since the tools land beside the executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/directories.h"
#include "gui/dialogs.h"
#include "gui/testing/driving.h"
#include "gui_pump.h"
#include "local_https.h"
#include "platform/paths.h"
#include "scripted_dialogs.h"
#include "test_support.h"
#include "tools/tool_locator.h"
#include "ui/app.h"

namespace quillmere::ui {
namespace {

namespace fs = std::filesystem;
using gui::MessageBoxRequest;
using test::pump_until;
using test::ScopedEnv;
using test::ScriptedDialogs;

class DownloadJob : public ::testing::Test {
 protected:
  void SetUp() override {
    clean();
    app = std::make_unique<App>(dialogs);
  }
  void TearDown() override {
    app.reset();
    clean();
  }
  // The tool and download folders beside this test program.
  static void clean() {
    std::error_code ignored;
    fs::remove_all(core::_writable_dir() / "ffmpeg", ignored);
    fs::remove_all(core::_writable_dir() / "ffmpeg_download", ignored);
  }
  // Presses the button and follows the bar until the window is restored.
  void download() {
    values.clear();
    gui::testing::press(*app->download_button);
    ASSERT_TRUE(pump_until([&] {
      if (!app->input_entry->enabled()) {
        saw_busy = true;
        if (app->progress->determinate()) {
          if (values.empty() || values.back() != app->progress->value()) {
            values.push_back(app->progress->value());
          }
        } else if (app->progress->animating()) {
          saw_animation_ms = app->progress->step_ms();
        }
      }
      return !dialogs.boxes.empty() && app->download_button->enabled();
    }));
    gui::testing::process_events();
  }

  ScopedEnv no_path{"PATH", std::string()};
  ScriptedDialogs dialogs;  // answers no file dialog
  std::unique_ptr<App> app;
  std::vector<int> values;
  bool saw_busy = false;
  int saw_animation_ms = 0;
};

#ifdef _WIN32

TEST_F(DownloadJob, InstallsTheRealToolsAndLoadsTheDurationAgain) {
  const test::LocalHttps* server = test::local_https();
  if (!server) GTEST_SKIP() << "needs the https_server fixture";
  if (!fs::exists(server->archive("real_windows.zip"))) GTEST_SKIP() << "no real ffmpeg.exe";
  ASSERT_FALSE(app->ffmpeg_path.load());
  // An input whose duration only an ffprobe can tell.
  test::TempDir dir("baixar ção");
  const std::string mp3 = dir.file("faixa.mp3");
  test::make_tone(mp3, 2.0);
  app->input_var.set(mp3);

  app->ffmpeg_download_url = server->url("files/a/real_windows.zip");
  download();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "OK");
  EXPECT_EQ(dialogs.boxes[0].text, "ffmpeg baixado e pronto para uso.");
  EXPECT_TRUE(saw_busy);
  for (std::size_t i = 1; i < values.size(); ++i) EXPECT_LE(values[i - 1], values[i]);

  const fs::path tool_dir = core::_writable_dir() / "ffmpeg" / "bin";
  EXPECT_EQ(app->ffmpeg_path.load(), tool_dir / "ffmpeg.exe");
  EXPECT_EQ(app->ffprobe_path.load(), tool_dir / "ffprobe.exe");
  EXPECT_FALSE(fs::exists(core::_writable_dir() / "ffmpeg_download"));
  EXPECT_EQ(app->ffmpeg_var.get(), "ffmpeg: " + platform::path_to_utf8(tool_dir / "ffmpeg.exe"));
  // A later start finds them beside the program.
  EXPECT_EQ(tools::find_ffmpeg(), tool_dir / "ffmpeg.exe");
  ASSERT_TRUE(pump_until([&] { return app->duration_seconds.has_value(); }));
  EXPECT_NEAR(*app->duration_seconds, 2.0, 0.1);
  EXPECT_TRUE(app->progress->determinate());
  EXPECT_EQ(app->progress->value(), 0);

  // With ffmpeg present the button does nothing at all.
  dialogs.boxes.clear();
  gui::testing::press(*app->download_button);
  gui::testing::process_events();
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_TRUE(app->input_entry->enabled());
}

TEST_F(DownloadJob, UnannouncedSizeAnimatesAtTheDefaultStep) {
  const test::LocalHttps* server = test::local_https();
  if (!server) GTEST_SKIP() << "needs the https_server fixture";
  app->ffmpeg_download_url = server->url("nolength/files/a/realistic.zip");
  download();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "OK") << dialogs.boxes[0].text;
  EXPECT_EQ(saw_animation_ms, 50);
  EXPECT_FALSE(app->progress->animating());
}

TEST_F(DownloadJob, AFailureLeavesTheToolsAsTheyWere) {
  const test::LocalHttps* server = test::local_https();
  if (!server) GTEST_SKIP() << "needs the https_server fixture";
  const fs::path gone = core::_writable_dir() / "sumiu" / "ffmpeg.exe";
  app->ffmpeg_path.store(gone);  // set, but its file is gone: the job runs
  app->ffmpeg_download_url = server->url("status/404/files/a/realistic.zip");
  download();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "Erro");
  EXPECT_NE(dialogs.boxes[0].text.find("404"), std::string::npos) << dialogs.boxes[0].text;
  EXPECT_EQ(app->ffmpeg_path.load(), gone);
  EXPECT_FALSE(app->ffprobe_path.load());
  EXPECT_FALSE(fs::exists(core::_writable_dir() / "ffmpeg_download"));
  EXPECT_TRUE(app->download_button->enabled());
}

// Somebody's link where the download folder goes, made on the host's side
// as a user would leave one (under wine it shows as the file it leads to,
// and deleting it there deletes that file): the box says the name is
// taken, and the link and its file stay as they were.
TEST_F(DownloadJob, ALinkAtTheDownloadFolderIsRefusedAndLeftAsItIs) {
  const test::LocalHttps* server = test::local_https();
  if (!server) GTEST_SKIP() << "needs the https_server fixture";
  test::TempDir outside("fora ção");
  const fs::path letter = outside.path() / "carta.txt";
  test::write_file(letter, "não apague");
  const fs::path link = core::_writable_dir() / "ffmpeg_download";
  if (!test::run_host_shell("ln -s \"$2\" \"$1\"", {link, letter})) {
    GTEST_SKIP() << "no host shell to plant a link with";
  }
  app->ffmpeg_download_url = server->url("files/a/realistic.zip");
  download();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "Erro");
  EXPECT_NE(dialogs.boxes[0].text.find("já existe algo com esse nome que não pôde ser apagado"),
            std::string::npos)
      << dialogs.boxes[0].text;
  EXPECT_EQ(test::read_file(letter), "não apague");
  EXPECT_TRUE(test::run_host_shell("[ -L \"$1\" ] && [ -f \"$2\" ]", {link, letter}));
  EXPECT_FALSE(app->ffmpeg_path.load());
  EXPECT_TRUE(app->download_button->enabled());
  test::run_host_shell("rm -f \"$1\"", {link});
}

// Closing the window in the middle of a download: the loop ends, no box
// shows once the window is gone (neither the stopped download's failure nor
// a late success), and the download folder is gone when run() returns,
// since the program ends right after. The worker runs ahead of the bar the
// window shows, so the close may come after the tools were installed: then
// they are whole, the served programs byte for byte; otherwise none is.
TEST_F(DownloadJob, ClosingMidDownloadShowsNoBoxAndLeavesNothing) {
  const test::LocalHttps* server = test::local_https();
  if (!server) GTEST_SKIP() << "needs the https_server fixture";
  if (!fs::exists(server->archive("real_windows.zip"))) GTEST_SKIP() << "no real ffmpeg.exe";
  const fs::path download_dir = core::_writable_dir() / "ffmpeg_download";
  app->ffmpeg_download_url = server->url("files/a/real_windows.zip");
  gui::testing::press(*app->download_button);
  // Under way: the folder is there and the bar has begun to fill.
  ASSERT_TRUE(pump_until([&] {
    return fs::exists(download_dir) && app->progress->determinate() && app->progress->value() > 0;
  }));
  ASSERT_TRUE(dialogs.boxes.empty());
  app->root->after(1, [this] { app->root->close(); });
  app->run();
  EXPECT_FALSE(fs::exists(download_dir));
  const fs::path installed = core::_writable_dir() / "ffmpeg" / "bin" / "ffmpeg.exe";
  if (app->ffmpeg_path.load()) {
    const fs::path served = platform::path_from_utf8(test::test_ffmpeg_path());
    EXPECT_EQ(test::read_file(installed), test::read_file(served));
  } else {
    EXPECT_FALSE(fs::exists(installed));
  }
  app.reset();
  gui::testing::process_events();
  EXPECT_TRUE(dialogs.boxes.empty())
      << dialogs.boxes.front().title << ": " << dialogs.boxes.front().text;
}

#else

TEST_F(DownloadJob, LinuxPointsToThePackageManager) {
  gui::testing::press(*app->download_button);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_NE(dialogs.boxes[0].text.find("apt install ffmpeg"), std::string::npos);
  EXPECT_FALSE(fs::exists(core::_writable_dir() / "ffmpeg_download"));
  EXPECT_TRUE(app->input_entry->enabled());
}

#endif

}  // namespace
}  // namespace quillmere::ui
