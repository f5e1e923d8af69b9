// The real packaged program, started as a person would start it from a
// portable folder with accents and spaces in its path.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "app/main.h"
#include "app/startup.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"
#include "win_driver.h"

namespace fs = std::filesystem;

namespace quillmere::app {
namespace {

fs::path packaged_program() {
  const fs::path tests_dir = platform::path_from_utf8(platform::executable_path()).parent_path();
#ifdef _WIN32
  return tests_dir.parent_path() / "packaged" / "Quillmere.exe";
#else
  return tests_dir.parent_path() / "packaged" / "Quillmere";
#endif
}

class PackagedProgram : public ::testing::Test {
 protected:
  test::TempDir root{"Área de Trabalho"};
  fs::path folder = root.path() / platform::path_from_utf8("Quillmere Portátil");
  fs::path exe = folder / packaged_program().filename();

  void SetUp() override {
    fs::create_directories(folder);
    fs::copy_file(packaged_program(), exe);
  }

  size_t record_lines() const {
    const std::string log = test::read_file(folder / "startup.log");
    size_t lines = 0;
    for (size_t at = 0; (at = log.find(kLineEnd, at)) != std::string::npos; ++at) ++lines;
    return lines;
  }
};

TEST_F(PackagedProgram, WithoutInternalShowsTheLayoutBoxAndExitsWithTwo) {
  auto child = platform::ChildProcess::start({platform::path_to_utf8(exe)});
  auto result = std::async(std::launch::async, [&] { return child->wait(); });
#ifdef _WIN32
  // The box is a real MessageBoxW: find it, read it and press OK.
  HWND box = test::wait_for_window(L"#32770", "Erro", 30000);
  ASSERT_NE(box, nullptr) << "no layout box";
  EXPECT_EQ(test::message_box_text(box), kLayoutBoxText);
  test::press_ok(box);
  const auto done = result.get();
#else
  // No native box here: it goes to standard error.
  const auto done = result.get();
  EXPECT_EQ(done.err, std::string("Erro\n") + kLayoutBoxText + "\n");
#endif
  EXPECT_EQ(done.exit_code, 2);
  EXPECT_EQ(record_lines(), 5u);
  const std::string log = test::read_file(folder / "startup.log");
  EXPECT_NE(log.find(std::string("frozen=True") + kLineEnd), std::string::npos);
  EXPECT_NE(log.find("executable="), std::string::npos);
  EXPECT_FALSE(fs::exists(folder / "erro_inicializacao.txt"));
}

// Starts the program, waits for its window and closes it as the user's close
// button would; returns the exit status, or nothing where the window cannot be
// closed from outside (Linux: the program is ended instead).
std::optional<int> start_and_close(const fs::path& exe, const fs::path& folder, size_t records) {
  auto child = platform::ChildProcess::start({platform::path_to_utf8(exe)});
  auto result = std::async(std::launch::async, [&] { return child->wait(); });
#ifdef _WIN32
  (void)folder;
  (void)records;
  HWND window = test::wait_for_window(L"QuillmereWindow", "Quillmere", 30000);
  if (window == nullptr) {
    child->terminate();
    ADD_FAILURE() << "no main window";
    return std::nullopt;
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  const auto done = result.get();
  EXPECT_EQ(done.err, "");
  return done.exit_code;
#else
  // The record is written before the window is made; once it is complete
  // and the program is still running, the window is up.
  for (int waited = 0; waited < 30000; waited += 50) {
    const std::string log = test::read_file(folder / "startup.log");
    size_t lines = 0;
    for (size_t at = 0; (at = log.find(kLineEnd, at)) != std::string::npos; ++at) ++lines;
    if (lines >= 5 * records) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    ADD_FAILURE() << "the program ended by itself: " << result.get().err;
    return std::nullopt;
  }
  child->terminate();
  result.get();
  return std::nullopt;
#endif
}

TEST_F(PackagedProgram, CompleteFolderStartsAndEachStartLeavesARecord) {
  fs::create_directories(folder / "_internal");
  for (size_t start = 1; start <= 2; ++start) {
    const auto status = start_and_close(exe, folder, start);
    if (status) {
      EXPECT_EQ(*status, 0);
    }
    EXPECT_EQ(record_lines(), 5u * start);
  }
  EXPECT_FALSE(fs::exists(folder / "erro_inicializacao.txt"));
}

TEST_F(PackagedProgram, RegularFileNamedInternalPasses) {
  test::write_file(folder / "_internal", "");
  const auto status = start_and_close(exe, folder, 1);
  if (status) {
    EXPECT_EQ(*status, 0);
  }
  EXPECT_EQ(record_lines(), 5u);
  EXPECT_FALSE(fs::exists(folder / "erro_inicializacao.txt"));
}

#ifndef _WIN32
// With no display the window cannot be made: the crash log, the crash box
// (on standard error here) naming it, and a failure status.
TEST_F(PackagedProgram, AWindowThatCannotOpenLeavesTheCrashLog) {
  fs::create_directories(folder / "_internal");
  test::ScopedEnv no_display{"DISPLAY", std::nullopt};
  test::ScopedEnv no_wayland{"WAYLAND_DISPLAY", std::nullopt};
  test::ScopedEnv no_platform{"QT_QPA_PLATFORM", std::nullopt};
  const auto done = platform::run_hidden({platform::path_to_utf8(exe)});
  EXPECT_NE(done.exit_code, 0);
  const fs::path log = folder / kCrashLogName;
  EXPECT_NE(test::read_file(log).find("Não foi possível iniciar a interface gráfica"),
            std::string::npos);
  EXPECT_NE(done.err.find(_crash_box_text(platform::path_to_utf8(log))), std::string::npos)
      << done.err;
  EXPECT_EQ(record_lines(), 5u);
}

// A program folder that cannot be written (the folder bound read-only over
// itself, as a system folder is to a user): the start-up record and the
// crash log go to the user's folder under XDG_STATE_HOME, and the box names
// the log there.
TEST_F(PackagedProgram, ReadOnlyFolderKeepsItsRecordsInTheUsersStateFolder) {
  fs::create_directories(folder / "_internal");
  const std::string where = platform::path_to_utf8(folder);
  if (!fs::exists("/bin/mount") ||
      platform::run_hidden({"/bin/mount", "--bind", where, where}).exit_code != 0) {
    GTEST_SKIP() << "mounting needs root";
  }
  struct Unmount {
    std::string where;
    ~Unmount() { platform::run_hidden({"/bin/umount", where}); }
  } unmount{where};
  ASSERT_EQ(platform::run_hidden({"/bin/mount", "-o", "remount,bind,ro", where}).exit_code, 0);
  ASSERT_FALSE(fs::exists(folder / "startup.log"));

  const fs::path state = root.path() / "estado do usuário";
  test::ScopedEnv xdg{"XDG_STATE_HOME", platform::path_to_utf8(state)};
  test::ScopedEnv no_display{"DISPLAY", std::nullopt};
  test::ScopedEnv no_wayland{"WAYLAND_DISPLAY", std::nullopt};
  test::ScopedEnv no_platform{"QT_QPA_PLATFORM", std::nullopt};
  const auto done = platform::run_hidden({platform::path_to_utf8(exe)});
  EXPECT_NE(done.exit_code, 0);

  const fs::path records = state / "quillmere";
  const std::string log = test::read_file(records / "startup.log");
  EXPECT_NE(log.find("executable="), std::string::npos) << log;
  const fs::path crash_log = records / kCrashLogName;
  EXPECT_NE(test::read_file(crash_log).find("Não foi possível iniciar a interface gráfica"),
            std::string::npos);
  EXPECT_NE(done.err.find(_crash_box_text(platform::path_to_utf8(crash_log))), std::string::npos)
      << done.err;
  EXPECT_FALSE(fs::exists(folder / "startup.log"));
  EXPECT_FALSE(fs::exists(folder / kCrashLogName));
}
#endif

}  // namespace
}  // namespace quillmere::app
