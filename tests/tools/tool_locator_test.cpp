/*
 * Checks the ordered list of places searched for ffmpeg and ffprobe, and the choice of the first
 * that holds a program. As the counts below show, the list is a PATH hit if any, then the bare
 * folder, ffmpeg/bin and vendor/ffmpeg/bin under the first folder given, under the second, and
 * under the second's _internal, with repeats dropped. The fixture points PATH at an empty folder
 * and sets PATHEXT for each test, so only the folders passed in count unless a test sets its own
 * PATH. Paths are compared through native_path_text so separator spellings do not matter.
 */
#include "tools/tool_locator.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "test_support.h"
#include "tools/native_path.h"

namespace fs = std::filesystem;

namespace quillmere::tools {
namespace {

using test::ScopedEnv;

#ifdef _WIN32
// The suffix tool_file_name is expected to add, spelled out by hand so the development test checks
// it.
constexpr const char* kExt = ".exe";
#else
constexpr const char* kExt = "";
#endif

// The file only has to be found, never run, so plain text with the owner's permission bits added
// is enough.
void make_program(const fs::path& path) {
  test::write_file(path, "not really a program\n");
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

std::vector<std::string> texts(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(native_path_text(p));
  return out;
}

std::string text(const fs::path& p) { return native_path_text(p); }

class ToolLocator : public ::testing::Test {
 protected:
  test::TempDir root{"Localizar Ferramentas"};
  fs::path x = root.path() / platform::path_from_utf8("Programa Ção");   // the executable's folder
  // Left empty so that PATH gives no hits unless a test sets its own.
  fs::path empty_path_dir = root.path() / "nada no PATH";
  fs::path tool = platform::path_from_utf8(tool_file_name("ffmpeg"));
  ScopedEnv pathext{"PATHEXT", std::string(".COM;.EXE")};
  ScopedEnv path{"PATH", platform::path_to_utf8(empty_path_dir)};

  void SetUp() override {
    fs::create_directories(x / "_internal");
    fs::create_directories(empty_path_dir);
  }
};

// The first folder is the second's _internal, so the third group repeats the first and is dropped,
// leaving 6.
TEST_F(ToolLocator, PackagedLayoutListsSixPlacesInOrder) {
  const fs::path r = x / "_internal";
  EXPECT_EQ(texts(_candidate_tool_paths(tool_file_name("ffmpeg"), r, x)),
            (std::vector<std::string>{
                text(r / tool), text(r / "ffmpeg" / "bin" / tool),
                text(r / "vendor" / "ffmpeg" / "bin" / tool), text(x / tool),
                text(x / "ffmpeg" / "bin" / tool), text(x / "vendor" / "ffmpeg" / "bin" / tool)}));
}

// With both folders the same, the second group repeats the first and is dropped, leaving own
// folder then _internal.
TEST_F(ToolLocator, DevelopmentRunListsOwnFolderThenInternal) {
  const fs::path f = x;
  EXPECT_EQ(texts(_candidate_tool_paths(tool_file_name("ffprobe"), f, f)),
            (std::vector<std::string>{
                text(f / ("ffprobe" + std::string(kExt))),
                text(f / "ffmpeg" / "bin" / ("ffprobe" + std::string(kExt))),
                text(f / "vendor" / "ffmpeg" / "bin" / ("ffprobe" + std::string(kExt))),
                text(f / "_internal" / ("ffprobe" + std::string(kExt))),
                text(f / "_internal" / "ffmpeg" / "bin" / ("ffprobe" + std::string(kExt))),
                text(f / "_internal" / "vendor" / "ffmpeg" / "bin" /
                     ("ffprobe" + std::string(kExt)))}));
}

// Folders whose names differ in letter case alone are one folder on
// Windows and two elsewhere: the candidates in the second one are dropped
// as repeats on Windows only, and a tool there is found on Linux.
TEST_F(ToolLocator, FoldersThatDifferInCaseAloneAreOnePlaceOnWindowsOnly) {
  const fs::path upper = root.path() / "Recursos";
  const fs::path lower = root.path() / "recursos";
  // The third group is lower/_internal: on Linux 3 + 3 + 3 = 9 with lower's own tool fourth; on
  // Windows lower repeats upper and 6 remain.
  const auto candidates = texts(_candidate_tool_paths(tool_file_name("ffmpeg"), upper, lower));
#ifdef _WIN32
  EXPECT_EQ(candidates.size(), 6u);
#else
  EXPECT_EQ(candidates.size(), 9u);
  EXPECT_EQ(candidates[3], text(lower / tool));
  make_program(lower / "ffmpeg" / "bin" / tool);
  EXPECT_EQ(text(*find_tool(tool_file_name("ffmpeg"), upper, lower)),
            text(lower / "ffmpeg" / "bin" / tool));
#endif
}

TEST_F(ToolLocator, NothingAnywhereIsNoneAndNoFailure) {
  EXPECT_EQ(find_tool(tool_file_name("ffmpeg"), x / "_internal", x), std::nullopt);
  // The test binary's own folder holds no ffmpeg either.
  EXPECT_EQ(find_ffmpeg(), std::nullopt);
  EXPECT_EQ(find_ffprobe(), std::nullopt);
}

TEST_F(ToolLocator, PathHitComesFirstAndWins) {
  const fs::path on_path = root.path() / "no path";
  make_program(on_path / tool);
  make_program(x / tool);
  ScopedEnv p("PATH", platform::path_to_utf8(on_path));
  const auto candidates = _candidate_tool_paths(tool_file_name("ffmpeg"), x / "_internal", x);
  // One PATH hit in front of the six folder candidates.
  ASSERT_EQ(candidates.size(), 7u);
#ifdef _WIN32
  // Formed as the search forms it: the extension as PATHEXT writes it.
  EXPECT_EQ(platform::path_to_utf8(candidates[0]), platform::path_to_utf8(on_path) + "\\ffmpeg.EXE");
#else
  EXPECT_EQ(text(candidates[0]), text(on_path / tool));
#endif
  EXPECT_TRUE(fs::equivalent(*find_tool(tool_file_name("ffmpeg"), x / "_internal", x),
                             on_path / tool));
}

TEST_F(ToolLocator, ExecutableFolderOnPathOccursOnceFirst) {
  make_program(x / tool);
  ScopedEnv p("PATH", text(x));
  const auto candidates = _candidate_tool_paths(tool_file_name("ffmpeg"), x / "_internal", x);
  // The PATH hit is also x's own candidate, so it is kept once, first, and the count stays 6.
  ASSERT_EQ(candidates.size(), 6u);
#ifdef _WIN32
  EXPECT_EQ(platform::path_to_utf8(candidates[0]), text(x) + "\\ffmpeg.EXE");
#else
  EXPECT_EQ(text(candidates[0]), text(x / tool));
#endif
  for (size_t i = 1; i < candidates.size(); ++i) EXPECT_NE(text(candidates[i]), text(x / tool));
}

TEST_F(ToolLocator, FolderNamedLikeTheToolIsSkipped) {
  // A folder at the first candidate's place is not taken for the tool; the search goes on to
  // _internal/ffmpeg/bin.
  fs::create_directories(x / "_internal" / tool);
  make_program(x / "_internal" / "ffmpeg" / "bin" / tool);
  EXPECT_EQ(text(*find_tool(tool_file_name("ffmpeg"), x / "_internal", x)),
            text(x / "_internal" / "ffmpeg" / "bin" / tool));
}

TEST_F(ToolLocator, DownloadedToolsAreFoundUnlessAnEarlierCandidateExists) {
  const fs::path r = x / "_internal";
  make_program(x / "ffmpeg" / "bin" / tool);
  EXPECT_EQ(text(*find_tool(tool_file_name("ffmpeg"), r, x)), text(x / "ffmpeg" / "bin" / tool));
  // A program at the earlier candidate r/tool now wins over the one found before.
  make_program(r / tool);
  EXPECT_EQ(text(*find_tool(tool_file_name("ffmpeg"), r, x)), text(r / tool));
}

TEST_F(ToolLocator, ExtensionInCapitalsIsDroppedForTheSearch) {
  const fs::path on_path = root.path() / platform::path_from_utf8("maiúsculas");
#ifdef _WIN32
  make_program(on_path / "FFMPEG.EXE");
#else
  make_program(on_path / "FFMPEG");
#endif
  ScopedEnv p("PATH", platform::path_to_utf8(on_path));
  // The name is given in capitals; on Linux the PATH candidate drops ".EXE", on Windows it takes
  // PATHEXT's spelling, and folder candidates keep the name as given.
  const auto candidates = _candidate_tool_paths("FFMPEG.EXE", x / "_internal", x);
  ASSERT_EQ(candidates.size(), 7u);
#ifdef _WIN32
  EXPECT_EQ(platform::path_to_utf8(candidates[0]), platform::path_to_utf8(on_path) + "\\FFMPEG.EXE");
#else
  EXPECT_EQ(text(candidates[0]), text(on_path / "FFMPEG"));
#endif
  EXPECT_EQ(candidates[1].filename(), "FFMPEG.EXE");
}

#ifndef _WIN32
TEST_F(ToolLocator, LinkToARegularFileCounts) {
  make_program(root.path() / "real-ffmpeg");
  // The candidate is a link and is reported under its own path, not the target's.
  fs::create_symlink(root.path() / "real-ffmpeg", x / tool);
  EXPECT_EQ(text(*find_tool(tool_file_name("ffmpeg"), x, x)), text(x / tool));
}
#endif

}  // namespace
}  // namespace quillmere::tools
