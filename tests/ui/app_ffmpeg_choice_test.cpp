// The dialog that picks ffmpeg, judged by the system's own name matching:
// fnmatch(3) here, the shell's PathMatchSpecW on Windows (the matching its
// file dialog uses). The real ffmpeg of the test set-up must show under the
// dialog's first choice and under "Todos os arquivos", whatever the system
// calls a program: "/usr/bin/ffmpeg" has no ".exe" to match.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app_jobs_fixture.h"

#ifdef _WIN32
// clang-format off: shlwapi.h needs windows.h before it.
#include <shlwapi.h>
#include <windows.h>
// clang-format on
#else
#include <fnmatch.h>
#endif

namespace quillmere::ui {
namespace {

bool system_matches(const std::string& pattern, const std::string& name) {
#ifdef _WIN32
  const std::wstring wide_pattern(pattern.begin(), pattern.end());
  const std::wstring wide_name(name.begin(), name.end());
  return PathMatchSpecW(wide_name.c_str(), wide_pattern.c_str()) != FALSE;
#else
  return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
#endif
}

bool filter_shows(const gui::FileFilter& filter, const std::string& name) {
  std::istringstream patterns(filter.patterns);
  std::string pattern;
  while (patterns >> pattern) {
    if (system_matches(pattern, name)) return true;
  }
  return false;
}

TEST_F(AppJobs, TheFfmpegDialogShowsTheProgramUnderItsFirstAndLastChoice) {
  // The fixture chose the real ffmpeg through that dialog.
  ASSERT_EQ(dialogs.asked.size(), 1u);
  const FileDialogRequest& request = dialogs.asked.front();
  const std::string name =
      platform::path_to_utf8(platform::path_from_utf8(test::test_ffmpeg_path()).filename());
  ASSERT_GE(request.filters.size(), 2u);
  EXPECT_TRUE(filter_shows(request.filters.front(), name))
      << request.filters.front().patterns << " hides " << name;
  EXPECT_EQ(request.filters.front().name, name);
  EXPECT_EQ(request.filters.back().name, "Todos os arquivos");
  EXPECT_TRUE(filter_shows(request.filters.back(), name))
      << request.filters.back().patterns << " hides " << name;
  // The first choice is the program alone, not a neighbour of it.
  EXPECT_FALSE(filter_shows(request.filters.front(), "ffprobe" + name.substr(6)));
  EXPECT_EQ(request.title, "Selecione o " + name);
}

}  // namespace
}  // namespace quillmere::ui
