// One file standing under a second name in a tree of clips, and the file a
// name leads to through links.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "test_support.h"

namespace quillmere::platform {
namespace {

namespace fs = std::filesystem;

// Whatever is at the alias's name goes, in one step, and nothing else stays
// beside it.
TEST(MakeAlias, StandsForTheFileAndReplacesWhatWasThere) {
  const test::TempDir dir("pacote ção");
  const fs::path clip = dir.path() / "Core" / path_from_utf8("ação.wav");
  const fs::path alias = dir.path() / "Default" / "eco.wav";
  test::write_file(clip, "clipe convertido");
  const struct {
    const char* name;
    const char* there;  // nullptr: nothing
  } cases[] = {{"nothing there", nullptr}, {"an older file there", "clipe anterior"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(alias.parent_path());
    if (c.there != nullptr) test::write_file(alias, c.there);
    const AliasKind made = make_alias(alias, clip);
    EXPECT_EQ(test::read_file(alias), "clipe convertido");
    EXPECT_EQ(test::names_in(alias.parent_path()), std::vector<std::string>{"eco.wav"});
    if (kWindows) {
      EXPECT_EQ(made, AliasKind::copy);
      EXPECT_EQ(entry_kind(alias), EntryKind::regular_file);
    } else {
      EXPECT_EQ(made, AliasKind::link);
      // Relative, so that the pack can be moved or copied whole.
      EXPECT_EQ(fs::read_symlink(alias).generic_u8string(), u8"../Core/ação.wav");
    }
    fs::remove(alias);
  }
}

TEST(MakeAlias, FailsWhereAFolderIsAndLeavesNothingBeside) {
  const test::TempDir dir("pacote");
  test::write_file(dir.path() / "a.wav", "clipe");
  fs::create_directories(dir.path() / "pasta.wav");
  EXPECT_NE(test::error_of([&] { make_alias(dir.path() / "pasta.wav", dir.path() / "a.wav"); }),
            "");
  EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"a.wav", "pasta.wav"}));
  EXPECT_TRUE(fs::is_directory(dir.path() / "pasta.wav"));
}

// Links, a chain of them included, lead to their file's own path; the host's
// links stand in under wine, where a program's own request makes none.
TEST(ResolvedPath, TwoNamesOfOneFileGiveOnePath) {
  const test::TempDir dir("ligações");
  test::write_file(dir.path() / "Core" / "online.mp3", "som");
  fs::create_directories(dir.path() / "Default");
  if (!test::run_host_shell(
          "ln -s ../Core/online.mp3 \"$1/um.mp3\" && ln -s um.mp3 \"$1/dois.mp3\"",
          {dir.path() / "Default"})) {
    GTEST_SKIP() << "no links can be made here";
  }
  const auto file = resolved_path(dir.path() / "Core" / "online.mp3");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->is_absolute());
  EXPECT_TRUE(same_file(*file, dir.path() / "Core" / "online.mp3"));
  EXPECT_EQ(resolved_path(dir.path() / "Default" / "um.mp3"), file);
  EXPECT_EQ(resolved_path(dir.path() / "Default" / "dois.mp3"), file);
  EXPECT_EQ(resolved_path(dir.path() / "Core" / "sumiu.mp3"), std::nullopt);
}

}  // namespace
}  // namespace quillmere::platform
