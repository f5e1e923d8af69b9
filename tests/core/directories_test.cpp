#include "core/directories.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/paths.h"
#include "run_context_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace quillmere::core {
namespace {

class Directories : public test::RunContextFixture {
 protected:
  Directories() : RunContextFixture("Diretórios") {}
  void SetUp() override { fs::create_directories(exe_dir / "_internal"); }
};

TEST_F(Directories, ResourceDirectoryByRunMode) {
  const fs::path exe = fs::canonical(exe_dir);
  const std::string internal = platform::path_to_utf8(exe_dir / "_internal");
  EXPECT_EQ(_app_dir(context(true, internal)), exe / "_internal");
  EXPECT_EQ(_app_dir(context(true, std::nullopt)), exe);
  EXPECT_EQ(_app_dir(context(true, "")), exe);
  EXPECT_EQ(_app_dir(context(false, internal)), exe);  // a development run has none
  EXPECT_EQ(_writable_dir(context(true, internal)), exe);
  EXPECT_EQ(_writable_dir(context(false)), exe);
}

TEST_F(Directories, ResourceDirectoryIsMadeAbsoluteAndResolved) {
  const fs::path cwd = fs::current_path();
  fs::current_path(root.path());
  const fs::path dir = _app_dir(context(true, "Quillmere/./_internal/../_internal"));
  fs::current_path(cwd);
  EXPECT_EQ(dir, fs::canonical(exe_dir / "_internal"));
}

TEST_F(Directories, LogDirectoryIsTheWritableOneMadeToExist) {
  fs::remove_all(exe_dir);
  EXPECT_EQ(_log_dir(context(true)), fs::weakly_canonical(exe_dir));
  EXPECT_TRUE(fs::is_directory(exe_dir));
}

TEST_F(Directories, LogDirectoryFallsBackWhenAFileBlocksIt) {
  fs::remove_all(exe_dir);
  test::write_file(root.path() / "bloqueio", "x");
  exe_dir = root.path() / "bloqueio" / "Quillmere";

  RunContext c = context(true);
  EXPECT_EQ(_log_dir(c), root.path() / "local" / "Quillmere");

  c.local_app_data = "";  // empty counts as unset
  EXPECT_EQ(_log_dir(c), root.path() / "home" / "Quillmere");

  // A failing LOCALAPPDATA fallback does not move on to the home folder.
  c.local_app_data = platform::path_to_utf8(root.path() / "bloqueio");
  EXPECT_THROW(_log_dir(c), Error);
  EXPECT_FALSE(fs::exists(root.path() / "home" / "Quillmere" / "x"));

  c.local_app_data = std::nullopt;
  c.home = std::nullopt;
  EXPECT_THROW(_log_dir(c), Error);
}

}  // namespace
}  // namespace quillmere::core
