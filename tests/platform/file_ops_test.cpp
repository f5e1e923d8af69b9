// Creating files that must not exist yet, and replacing a file in one step.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "test_support.h"

namespace quillmere::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(CreateUniqueFile, MakesNewEmptyFilesWithTheGivenEnds) {
  TempDir dir("prévias");
  std::set<fs::path> made;
  for (int i = 0; i < 40; ++i) {
    const fs::path file = create_unique_file(dir.path(), "previa_", ".wav");
    EXPECT_EQ(file.parent_path(), dir.path());
    const std::string name = path_to_utf8(file.filename());
    EXPECT_EQ(name.rfind("previa_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".wav");
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_TRUE(made.insert(file).second) << "name given twice: " << name;
  }
}

TEST(CreateUniqueFile, FailsInAMissingFolder) {
  TempDir dir;
  EXPECT_THROW(create_unique_file(dir.path() / "não existe", "p", ".wav"), Error);
}

TEST(InstallFileAtomically, ReplacesTheTargetWholeWithItsTimes) {
  TempDir dir("instalação");
  const fs::path from = dir.path() / "novo.exe";
  const fs::path to = dir.path() / "ffmpeg.exe";
  test::write_file(from, std::string(300000, 'n'));
  test::write_file(to, "velho");
  const auto stamp = fs::last_write_time(from) - std::chrono::hours(50);
  fs::last_write_time(from, stamp);

  install_file_atomically(from, to);
  EXPECT_EQ(test::read_file(to), std::string(300000, 'n'));
  EXPECT_EQ(fs::last_write_time(to), stamp);
  EXPECT_TRUE(fs::exists(from));
  // Nothing but the two files: no temporary copy stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(InstallFileAtomically, AFailureLeavesTheOldTargetAndNoLeftover) {
  TempDir dir;
  const fs::path to = dir.path() / "ffmpeg.exe";
  test::write_file(to, "velho");
  EXPECT_THROW(install_file_atomically(dir.path() / "sumiu.exe", to), Error);
  EXPECT_EQ(test::read_file(to), "velho");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace quillmere::platform
