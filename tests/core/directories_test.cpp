#include "core/directories.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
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

// The user's own folder, as this system names it for a context.
fs::path per_user(const test::TempDir& root) {
  return platform::kWindows ? root.path() / "local" / "Quillmere"
                            : root.path() / "estado" / "quillmere";
}
fs::path per_user_in_home(const test::TempDir& root) {
  return platform::kWindows ? root.path() / "home" / "Quillmere"
                            : root.path() / "home" / ".local" / "state" / "quillmere";
}

TEST_F(Directories, LogDirectoryFallsBackWhenAFileBlocksIt) {
  fs::remove_all(exe_dir);
  test::write_file(root.path() / "bloqueio", "x");
  exe_dir = root.path() / "bloqueio" / "Quillmere";

  RunContext c = context(true);
  EXPECT_EQ(_log_dir(c), per_user(root));
  EXPECT_TRUE(fs::is_directory(per_user(root)));

  // Empty counts as unset, and so does a relative XDG_STATE_HOME.
  (platform::kWindows ? c.local_app_data : c.xdg_state_home) = "";
  EXPECT_EQ(_log_dir(c), per_user_in_home(root));
  if (!platform::kWindows) {
    c.xdg_state_home = "estado relativo";
    EXPECT_EQ(_log_dir(c), per_user_in_home(root));
  }

  // A failing per-user folder does not move on to the home folder.
  (platform::kWindows ? c.local_app_data : c.xdg_state_home) =
      platform::path_to_utf8(root.path() / "bloqueio");
  fs::remove_all(per_user_in_home(root));
  EXPECT_THROW(_log_dir(c), Error);
  EXPECT_FALSE(fs::exists(per_user_in_home(root)));

  c.local_app_data = std::nullopt;
  c.xdg_state_home = std::nullopt;
  c.home = std::nullopt;
  EXPECT_THROW(_log_dir(c), Error);
}

// What a folder holds, by name.
TEST_F(Directories, ProgramFolderOnAReadOnlyDiskSendsTheLogsToTheUsersFolder) {
  const fs::path read_only = test::small_disk() / "somente_leitura";
  if (!fs::exists(read_only / ".mounted")) GTEST_SKIP() << "needs the small_disk fixture (root)";
  exe_dir = read_only;  // the folder exists and takes no file
  EXPECT_EQ(_log_dir(context(true)), per_user(root));
  EXPECT_EQ(_log_dir(context(false)), per_user(root));
  EXPECT_TRUE(fs::is_directory(per_user(root)));
}

TEST_F(Directories, InstalledProgramNeverWritesBesideItself) {
  RunContext c = context(false);
  c.installed = true;  // its folder is writable here: it is not tried
  const std::vector<std::string> before = test::names_in(exe_dir);
  EXPECT_EQ(_log_dir(c), per_user(root));
  EXPECT_EQ(test::names_in(exe_dir), before);
  // Not installed, its writable folder serves, and the trial write leaves
  // nothing behind.
  c.installed = false;
  EXPECT_EQ(_log_dir(c), fs::weakly_canonical(exe_dir));
  EXPECT_EQ(test::names_in(exe_dir), before);
}

}  // namespace
}  // namespace quillmere::core
