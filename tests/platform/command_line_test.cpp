/*
 * Tests that turning an argument list into one Windows command line keeps every element whole, and
 * that a child process gets each argument unchanged. hostile_cases is one table used twice: once
 * by the pure string check of windows_command_line, and once by real runs of the test child. The
 * child prints each argument as a hex line, so to_hex builds the expected output byte by byte. The
 * last tests check that lists which can't be passed whole, because of an embedded NUL or the
 * UTF-16 length limit, throw Error before any child starts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"

namespace quillmere::platform {
namespace {

struct QuotingCase {
  const char* name;
  std::vector<std::string> args;  // after the program
  std::string expected;           // the command line after "\"p\" "
};

// Argument lists that a naive join would split, merge or alter.
const std::vector<QuotingCase>& hostile_cases() {
  // Built once on first call and shared by the quoting test and the round-trip test, so any new
  // case is checked both as a string and through a real child.
  static const std::vector<QuotingCase> cases = {
      {"plain", {"-i", "a.wav"}, R"(-i a.wav)"},
      {"spaces", {"a b", " lead", "trail "}, R"("a b" " lead" "trail ")"},
      {"quotes", {R"(a"b)", R"(")", R"(""")"}, R"("a\"b" "\"" "\"\"\"")"},
      {"backslash before quote", {R"(a\"b)"}, R"("a\\\"b")"},
      {"two backslashes before quote", {R"(a\\"b)"}, R"("a\\\\\"b")"},
      {"trailing backslash in quotes", {R"(C:\My Music\)"}, R"("C:\My Music\\")"},
      {"trailing backslashes, no quoting needed", {R"(C:\dir\\)"}, R"(C:\dir\\)"},
      {"inner backslashes kept", {R"(C:\a b\c)"}, R"("C:\a b\c")"},
      {"lone backslash", {R"(\)"}, R"(\)"},
      {"UNC share", {R"(\\server\share\)"}, R"(\\server\share\)"},
      {"UNC share with space", {R"(\\server\my share\)"}, R"("\\server\my share\\")"},
      {"empty elements", {"", "x", ""}, R"("" x "")"},
      {"tab, newline, vertical tab", {"a\tb", "c\nd", "e\vf"}, "\"a\tb\" \"c\nd\" \"e\vf\""},
      {"accented", {"M\xC3\xBAsica a\xC3\xA7\xC3\xA3o"}, "\"M\xC3\xBAsica a\xC3\xA7\xC3\xA3o\""},
      {"Cyrillic, CJK, emoji",
       {"\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0", "\xE9\x9F\xB3\xE6\xA5\xBD",
        "\xF0\x9F\x8E\xB5 x"},
       "\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0 \xE9\x9F\xB3\xE6\xA5\xBD "
       "\"\xF0\x9F\x8E\xB5 x\""},
      {"shell metacharacters are plain text", {"a&b|c", "%PATH%", "^"}, R"(a&b|c %PATH% ^)"},
  };
  return cases;
}

TEST(WindowsCommandLine, QuotesEachElementAsOne) {
  for (const auto& c : hostile_cases()) {
    // A fixed program "p" gives every expected line the same prefix "\"p\" ", so each case only
    // lists what follows it.
    std::vector<std::string> argv = {"p"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(windows_command_line(argv), "\"p\" " + c.expected) << c.name;
  }
}

TEST(WindowsCommandLine, ProgramPathIsQuotedButNotEscaped) {
  EXPECT_EQ(windows_command_line({R"(C:\Program Files\ffmpeg\ffmpeg.exe)"}),
            R"("C:\Program Files\ffmpeg\ffmpeg.exe")");
  // The program element keeps its trailing backslash as is, while the same path as an argument
  // would have it doubled.
  EXPECT_EQ(windows_command_line({R"(C:\tools\)", "x"}), R"("C:\tools\" x)");
}

TEST(WindowsCommandLine, RefusesWhatCannotBePassed) {
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"p", std::string("a\0b", 3)},
      {std::string("p\0q", 3)},
      {R"(C:\a"b.exe)", "x"},
  };
  for (const auto& argv : refused) {
    EXPECT_THROW(windows_command_line(argv), Error) << argv.size();
  }
}

// The limit counts UTF-16 units with the terminating NUL: "p" plus quotes,
// one space and the argument make 4 + n units, so n may reach 32762.
TEST(WindowsCommandLine, LengthLimitCountsUtf16Units) {
  const auto repeat = [](const std::string& piece, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
  };
  struct Case {
    const char* name;
    std::string arg;
    bool fits;
  };
  // Byte and unit counts show why the limit is checked in UTF-16 units rather than bytes: 32762
  // CJK letters are 98286 bytes and still fit.
  const std::string e_acute = "\xC3\xA9";        // 2 bytes, 1 unit
  const std::string cjk = "\xE9\x9F\xB3";        // 3 bytes, 1 unit
  const std::string emoji = "\xF0\x9F\x8E\xB5";  // 4 bytes, 2 units
  const std::vector<Case> cases = {
      {"ascii at the limit", repeat("a", 32762), true},
      {"ascii one past", repeat("a", 32763), false},
      {"two-byte letters at the limit", repeat(e_acute, 32762), true},
      {"two-byte letters one past", repeat(e_acute, 32763), false},
      {"CJK at the limit", repeat(cjk, 32762), true},
      {"emoji at the limit", repeat(emoji, 16381), true},
      {"emoji one unit past", repeat(emoji, 16381) + "a", false},
  };
  for (const auto& c : cases) {
    if (c.fits) {
      EXPECT_NO_THROW(windows_command_line({"p", c.arg})) << c.name;
    } else {
      try {
        windows_command_line({"p", c.arg});
        ADD_FAILURE() << c.name << ": accepted";
      } catch (const Error& e) {
        // The refusal's message must name the 32767 limit.
        EXPECT_NE(std::string(e.what()).find("32767"), std::string::npos) << e.what();
      }
    }
  }
}

std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    // Cast to unsigned so bytes of 0x80 and above shift as 0 to 255; for example, byte 0xC3 gives
    // "c" from 0xC3 >> 4 and "3" from 0xC3 & 15.
    const auto b = static_cast<unsigned char>(c);
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

// The child prints what it received; natively this goes through posix_spawn,
// under wine through our quoting and CommandLineToArgvW.
TEST(CommandLineRoundTrip, EveryElementArrivesUnchanged) {
  for (const auto& c : hostile_cases()) {
    std::vector<std::string> argv = {test::test_child_path(), "args"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessResult result = run_hidden(argv);
    ASSERT_EQ(result.exit_code, 0) << c.name << ": " << result.err;
    std::string expected;
    // One hex line per argument, so an empty argument still shows up as its own empty line, and a
    // merged or split element changes the line count.
    for (const auto& arg : c.args) expected += to_hex(arg) + "\n";
    EXPECT_EQ(result.out, expected) << c.name;
  }
}

TEST(CommandLineRoundTrip, ChildInAFolderWithSpacesAndAccents) {
  const test::TempDir dir("qm M\xC3\xBAsica \xE9\x9F\xB3");
  // The copy keeps the child's own extension but sits under a folder and a name with spaces and
  // accents, so the program path itself has to survive quoting.
  const std::filesystem::path copy =
      dir.path() /
      path_from_utf8("child \xC3\xA7" +
                     path_to_utf8(path_from_utf8(test::test_child_path()).extension()));
  std::filesystem::copy_file(path_from_utf8(test::test_child_path()), copy);
  const ProcessResult result = run_hidden({path_to_utf8(copy), "args", "a b", R"(x\)"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, to_hex("a b") + "\n" + to_hex(R"(x\)") + "\n");
}

#ifdef _WIN32
TEST(CommandLineRoundTrip, LongestCommandLineStillRuns) {
  const std::string child = test::test_child_path();
  // Quoted program, " args ", the argument, the NUL: 32767 units in all.
  const std::size_t room = 32767 - (child.size() + 2) - 6 - 1;
  const std::string arg(room, 'a');
  const ProcessResult result = run_hidden({child, "args", arg});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, to_hex(arg) + "\n");
}
#endif

// An argument list that cannot be passed whole is refused before the child
// starts, so a half-built command never runs; the child would leave a file.
TEST(CommandLineRoundTrip, RefusedListStartsNothing) {
  const test::TempDir dir;
  const std::string marker = dir.file("ran");
  std::vector<std::vector<std::string>> refused = {
      {test::test_child_path(), "touch", marker, std::string("a\0b", 3)},
  };
#ifdef _WIN32
  // An argument of 32767 units alone passes the limit, whatever the rest of the line holds.
  refused.push_back({test::test_child_path(), "touch", marker, std::string(32767, 'a')});
#endif
  for (const auto& argv : refused) {
    // Both the direct start and run_hidden must refuse the list.
    EXPECT_THROW(ChildProcess::start(argv), Error);
    EXPECT_THROW(run_hidden(argv), Error);
  }
  // The marker is missing, so neither refused call ran the child.
  EXPECT_FALSE(std::filesystem::exists(path_from_utf8(marker)));
  // The same child with an acceptable list does leave the file.
  ASSERT_EQ(run_hidden({test::test_child_path(), "touch", marker}).exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists(path_from_utf8(marker)));
}

}  // namespace
}  // namespace quillmere::platform
