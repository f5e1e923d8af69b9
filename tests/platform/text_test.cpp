/*
 * Tests the platform text helpers with tables of raw bytes. It checks is_valid_utf8 against
 * well-formed and malformed sequences, and decode_process_output for line endings and for bytes
 * that are not UTF-8. It also checks the Windows wide-text conversions. Invalid input takes a
 * different path on each platform: elsewhere each bad sequence becomes replacement characters,
 * while on Windows the whole text is read in the ANSI code page. Each case carries a name that
 * gtest prints when that case fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quillmere::platform {
namespace {

// One row of the validity table: the label shown on failure, the raw bytes, and the verdict
// expected from is_valid_utf8.
struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

TEST(Utf8, ValidityTable) {
  const std::vector<Utf8Case> cases = {
      {"empty", "", true},
      {"ascii", "ffmpeg -i a.wav", true},
      {"two-byte", "M\xC3\xBAsica a\xC3\xA7\xC3\xA3o", true},
      {"three-byte", "\xE6\x97\xA5\xE6\x9C\xAC", true},
      {"four-byte", "\xF0\x9F\x8E\xB5", true},
      {"last before surrogates U+D7FF", "\xED\x9F\xBF", true},
      {"first after surrogates U+E000", "\xEE\x80\x80", true},
      {"U+FFFF", "\xEF\xBF\xBF", true},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"latin-1 byte", "M\xFAsica", false},
      {"overlong NUL", std::string("\xC0\x80", 2), false},
      {"overlong two-byte lead C1", "\xC1\xBF", false},
      {"overlong three-byte", "\xE0\x80\xAF", false},
      {"overlong four-byte", "\xF0\x80\x80\xAF", false},
      {"surrogate U+D800", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead F5", "\xF5\x80\x80\x80", false},
      {"byte FF", "\xFF", false},
      {"lone continuation", "a\x80z", false},
      {"cut two-byte at end", "abc\xC3", false},
      {"cut three-byte at end", "\xE2\x82", false},
      {"cut four-byte before ascii",
       "\xF0\x9F\x8E"
       "a",
       false},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the rest; each failure names its
  // row.
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
  }
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

// Shared by the decoding tests; every case runs even after an earlier one fails.
void check_decoding(const std::vector<DecodeCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(decode_process_output(c.bytes), c.text) << c.name;
  }
}

// Every CR ends a line as LF unless an LF follows it, in which case the pair gives one LF; so
// "a\r\r\nb" gives a lone CR then a CR LF pair, two LFs.
TEST(DecodeProcessOutput, LineEndingsAndValidUtf8) {
  check_decoding({
      {"empty", "", ""},
      {"plain", "abc", "abc"},
      {"CR LF", "a\r\nb\r\n", "a\nb\n"},
      {"lone CR (progress lines)", "frame=1\rframe=2\r", "frame=1\nframe=2\n"},
      {"CR CR LF", "a\r\r\nb", "a\n\nb"},
      {"LF CR", "a\n\rb", "a\n\nb"},
      {"only CR", "\r", "\n"},
      {"LF kept", "a\n\nb", "a\n\nb"},
      {"accents kept", "M\xC3\xBAsica a\xC3\xA7\xC3\xA3o\r\n",
       "M\xC3\xBAsica a\xC3\xA7\xC3\xA3o\n"},
      {"CJK and emoji kept", "\xE6\x97\xA5 \xF0\x9F\x8E\xB5\r", "\xE6\x97\xA5 \xF0\x9F\x8E\xB5\n"},
  });
}

#ifndef _WIN32
// Only off Windows, where invalid bytes are replaced in place and the valid text around them is
// kept as is.
TEST(DecodeProcessOutput, InvalidBytesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  check_decoding({
      {"latin-1 byte", "M\xFAsica", "M" + r + "sica"},
      // One replacement for the longest start of a sequence that could have
      // been valid, one for each byte that could not.
      {"cut sequence before ascii",
       "\xE2\x82"
       "a",
       r + "a"},
      {"cut emoji at end", "ok\xF0\x9F\x8E", "ok" + r},
      {"overlong NUL", std::string("\xC0\x80", 2), r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"byte FF before CR LF", "a\xFF\r\nb", "a" + r + "\nb"},
      {"valid text around", "\xC3\xA1\xFF\xC3\xA9", "\xC3\xA1" + r + "\xC3\xA9"},
  });
}
#else
// The expected bytes hold only for code page 1252, so the test skips under any other ANSI code
// page instead of failing.
TEST(DecodeProcessOutput, InvalidUtf8IsReadInTheAnsiCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "the table is for code page 1252, not " << GetACP();
  check_decoding({
      {"latin-1 accents", "M\xFAsica a\xE7\xE3o\r\n", "M\xC3\xBAsica a\xC3\xA7\xC3\xA3o\n"},
      {"euro sign", "\x80 10", "\xE2\x82\xAC 10"},
      // One bad byte is enough for the whole text to be read as ANSI.
      {"mixed", "\xC3\xA1 \xE1", "\xC3\x83\xC2\xA1 \xC3\xA1"},
  });
}

// Each pair is checked in both directions, including a character outside the basic plane.
TEST(WideText, RoundTrip) {
  const std::vector<std::pair<std::string, std::wstring> > cases = {
      {"", L""},
      {"abc", L"abc"},
      {"M\xC3\xBAsica a\xC3\xA7\xC3\xA3o", L"M\u00FAsica a\u00E7\u00E3o"},
      {"\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0", L"\u041C\u0443\u0437\u044B\u043A\u0430"},
      {"\xE9\x9F\xB3\xE6\xA5\xBD", L"\u97F3\u697D"},
      {"\xF0\x9F\x8E\xB5", L"\U0001F3B5"},
  };
  for (const auto& [utf8, wide] : cases) {
    EXPECT_EQ(to_wide(utf8), wide) << utf8;
    EXPECT_EQ(from_wide(wide), utf8) << utf8;
  }
}

// Malformed input in either direction yields U+FFFD in place of the bad unit rather than an error.
TEST(WideText, MalformedInputBecomesReplacementCharacter) {
  EXPECT_EQ(to_wide("a\xFF"
                    "b"),
            L"a\uFFFDb");
  // A lone surrogate can occur in a Windows file name.
  EXPECT_EQ(from_wide(std::wstring(L"a") + wchar_t(0xD800) + L"b"),
            "a\xEF\xBF\xBD"
            "b");
}
#endif

}  // namespace
}  // namespace quillmere::platform
