/*
 * Checks that native_path_text gives one spelling per path for the chosen style: separators become
 * the style's own, repeated separators, "." steps and a trailing separator are dropped, ".."
 * stays, and an empty text becomes ".".
 */
#include "tools/native_path.h"

#include <gtest/gtest.h>

namespace quillmere::tools {
namespace {

struct Case {
  const char* in;
  const char* out;
};

// On Windows a leading pair of separators stays as the UNC mark while three collapse to a plain
// root, and a drive with no separator after it ("C:", "C:a/b") stays drive-relative.
TEST(NativePathText, WindowsForm) {
  const Case cases[] = {
      {"C:/Users/Ana/Música/a.mp3", "C:\\Users\\Ana\\Música\\a.mp3"},
      {"C:\\a\\\\b//c\\", "C:\\a\\b\\c"},
      {"C:\\a\\.\\b\\.", "C:\\a\\b"},
      {"C:\\a\\..\\b", "C:\\a\\..\\b"},  // ".." is kept, not folded
      {"../x/./y/", "..\\x\\y"},
      {"./a.wav", "a.wav"},
      {"a.wav", "a.wav"},
      {"C:/", "C:\\"},
      {"C:", "C:"},
      {"C:a/b", "C:a\\b"},
      {"/", "\\"},
      {"//server/share/x/", "\\\\server\\share\\x"},
      {"\\\\server\\share\\\\x", "\\\\server\\share\\x"},
      {"///a", "\\a"},
      {".", "."},
      {"./", "."},
      {"", "."},
      {"pasta com espaço/ção.mp3", "pasta com espaço\\ção.mp3"},
  };
  for (const auto& c : cases) EXPECT_EQ(native_path_text(c.in, PathStyle::windows), c.out) << c.in;
}

TEST(NativePathText, PosixForm) {
  const Case cases[] = {
      {"/home/ana//Música/./a.mp3", "/home/ana/Música/a.mp3"},
      {"/tmp/x/", "/tmp/x"},
      {"a/../b", "a/../b"},
      {"./a", "a"},
      {"/", "/"},
      {"//x", "//x"},
      {"///x", "/x"},
      {"a\\b", "a\\b"},  // a backslash is a letter of the name here
      {"", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(native_path_text(c.in, PathStyle::posix), c.out) << c.in;
}

}  // namespace
}  // namespace quillmere::tools
