#include "platform/exe_search.h"

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace quillmere::platform {
namespace {

using test::ScopedEnv;

#ifdef _WIN32
constexpr char kListSep = ';';
#else
constexpr char kListSep = ':';
#endif

void make_program(const fs::path& path) {
  test::write_file(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

class ExeSearch : public ::testing::Test {
 protected:
  test::TempDir root{"Busca no PATH"};
  fs::path a = root.path() / "primeira";
  fs::path b = root.path() / "segunda pasta";
  ScopedEnv pathext{"PATHEXT", std::string(".COM;.EXE;.BAT")};
  void SetUp() override {
    fs::create_directories(a);
    fs::create_directories(b);
  }
  void set_path(const std::string& value) { platform::set_env("PATH", value); }
  ScopedEnv path_guard{"PATH", std::nullopt};
};

// The first folder on PATH that holds a program of the name wins; a folder
// of that name is no program and is passed over.
TEST_F(ExeSearch, TheFirstFolderOnPathWithSuchAProgramWins) {
  const fs::path tool = kWindows ? "tool.exe" : "tool";
  const struct {
    const char* name;
    bool first_holds_a_folder;  // else a program of that name
  } cases[] = {
      {"both hold the program: the first in order", false},
      {"a folder of that name is skipped", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::path& folder : {a, b}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    if (c.first_holds_a_folder) {
      fs::create_directories(a / tool);
    } else {
      make_program(a / tool);
    }
    make_program(b / tool);
    // b wins either way: first on PATH, or after an a that holds a folder.
    set_path(c.first_holds_a_folder ? path_to_utf8(a) + kListSep + path_to_utf8(b)
                                    : path_to_utf8(b) + kListSep + path_to_utf8(a));
    const auto hit = find_on_path("tool");
    ASSERT_TRUE(hit);
    EXPECT_EQ(fs::canonical(path_from_utf8(*hit)).parent_path(), fs::canonical(b));
  }
}

TEST_F(ExeSearch, NothingFoundIsNone) {
  set_path(path_to_utf8(a));
  EXPECT_EQ(find_on_path("tool"), std::nullopt);
  EXPECT_EQ(find_on_path(""), std::nullopt);
}

#ifdef _WIN32
TEST_F(ExeSearch, ExtensionsAreTriedInPathextOrderAndWrittenAsThere) {
  make_program(a / "tool.bat");
  make_program(a / "tool.exe");
  set_path("\"" + path_to_utf8(a) + "\";;");
  EXPECT_EQ(find_on_path("tool"), path_to_utf8(a) + "\\tool.EXE");
}

// Each folder is searched by one listing of the names that start with the
// one searched for: only a whole name, in any case, counts.
TEST_F(ExeSearch, OnlyTheWholeNameInAnyCaseCounts) {
  make_program(a / "toolkit.exe");
  make_program(a / "tool.exe.old");
  make_program(b / "TOOL.Com");
  set_path(path_to_utf8(a) + ";" + path_to_utf8(b));
  EXPECT_EQ(find_on_path("tool"), path_to_utf8(b) + "\\tool.COM");
  EXPECT_EQ(find_on_path("toolk"), std::nullopt);
}
#else
TEST_F(ExeSearch, FileWithoutExecutePermissionIsSkipped) {
  test::write_file(a / "tool", "data\n");
  make_program(b / "tool");
  set_path(path_to_utf8(a) + ":" + path_to_utf8(b));
  EXPECT_EQ(find_on_path("tool"), path_to_utf8(b) + "/tool");
}
#endif

}  // namespace
}  // namespace quillmere::platform
