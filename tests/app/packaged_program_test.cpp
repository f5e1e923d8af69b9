// The real packaged program, started as a person would start it from a
// portable folder with accents and spaces in its path.
#include <gtest/gtest.h>

#include <future>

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
    // Under wine the first GUI program of a session starts wine's desktop
    // process, which inherits that program's output pipes and keeps them
    // open, so the wait for its output never ends.
    if (test::running_under_wine()) GTEST_SKIP() << "wine's desktop process holds the pipes";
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

TEST_F(PackagedProgram, CompleteFolderStartsAndEachStartLeavesARecord) {
  fs::create_directories(folder / "_internal");
  for (int start = 1; start <= 2; ++start) {
    const auto done = platform::run_hidden({platform::path_to_utf8(exe)});
    EXPECT_EQ(done.exit_code, 0) << done.err;
    EXPECT_EQ(record_lines(), 5u * start);
  }
  EXPECT_FALSE(fs::exists(folder / "erro_inicializacao.txt"));
}

TEST_F(PackagedProgram, RegularFileNamedInternalPasses) {
  test::write_file(folder / "_internal", "");
  EXPECT_EQ(platform::run_hidden({platform::path_to_utf8(exe)}).exit_code, 0);
}

}  // namespace
}  // namespace quillmere::app
