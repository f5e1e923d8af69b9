/*
 * Tests how a media length is read. parse_duration_text turns decimal text with blanks, a sign or
 * an exponent into a double and throws Error for anything else. probe_duration_seconds runs a tool
 * and turns its exit code, stdout and stderr into seconds or an Error message. A fake tool steered
 * by three environment variables pins each answer. The RealFfprobe fixture repeats the checks with
 * the real tools on accented paths and skips when they are absent.
 */
#include "tools/duration_probe.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/paths.h"
#include "test_support.h"

namespace quillmere::tools {
namespace {

using test::ScopedEnv;

TEST(ParseDurationText, ReadsDecimalNumbers) {
  const std::pair<const char*, double> cases[] = {
      {"12.345000", 12.345}, {"12.5\n", 12.5},  {"  7\r\n", 7.0},   {"+3.25", 3.25},
      {"1e2", 100.0},        {"2.5E-1", 0.25},  {".5", 0.5},        {"-1.5", -1.5},
      {"0.000000", 0.0},
  };
  // The parser keeps -1.5 as read; refusing a length that is not positive is left to the probe, as
  // its "negative" answer shows.
  for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(parse_duration_text(text), value) << text;
}

TEST(ParseDurationText, RefusesWhatIsNoNumber) {
  for (const char* text : {"", " \n", "N/A", "12,5", "12.5s", "duration=12.5", "+-1", "0x10",
                           "1 2", "+"}) {
    EXPECT_THROW(parse_duration_text(text), Error) << text;
  }
}

// A tool that answers as the test says, to pin how each answer is read.
struct Answer {
  const char* name;
  const char* out;
  const char* err;
  // Given as text, the form the environment holds it in.
  const char* exit_code;
  const char* failure;  // nullptr: success
  double seconds;
};

TEST(ProbeDurationSeconds, ReadsTheToolsAnswer) {
  const Answer answers[] = {
      {"duration with line break", "12.345000\\n", "", "0", nullptr, 12.345},
      {"exit 1 with nothing on stderr", "", "", "1", "Falha ao ler duração.", 0},
      {"exit 1 with blank stderr", "42\\n", " \\n ", "1", "Falha ao ler duração.", 0},
      {"exit 1 with a reason", "42", "\\n  arquivo.mp3: Invalid data found\\n\\n", "1",
       "arquivo.mp3: Invalid data found", 0},
      {"zero", "0.000000\\n", "", "0", "Duração inválida.", 0},
      {"negative", "-3\\n", "", "0", "Duração inválida.", 0},
      {"infinite", "inf\\n", "", "0", "Duração inválida.", 0},
      {"not a number", "nan\\n", "", "0", "Duração inválida.", 0},
  };
  for (const auto& a : answers) {
    // Before each probe, the three variables tell the fake tool what to print and how to exit.
    ScopedEnv out("QM_FAKE_OUT", a.out), err("QM_FAKE_ERR", a.err), code("QM_FAKE_EXIT", a.exit_code);
    if (a.failure == nullptr) {
      EXPECT_DOUBLE_EQ(probe_duration_seconds(platform::path_from_utf8(test::fake_tool_path()), "x"),
                       a.seconds)
          << a.name;
      continue;
    }
    // A nonzero exit wins over stdout: "exit 1 with blank stderr" prints 42 and still fails. The
    // message is the tool's stderr with its surrounding blanks trimmed, or a fixed text when
    // stderr is blank.
    try {
      probe_duration_seconds(platform::path_from_utf8(test::fake_tool_path()), "x");
      // ADD_FAILURE rather than FAIL, so the loop goes on to the remaining answers.
      ADD_FAILURE() << a.name << ": no failure";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), a.failure) << a.name;
    }
  }
}

TEST(ProbeDurationSeconds, AnswerThatIsNoNumberFails) {
  for (const char* out : {"N/A\\n", "", "abc"}) {
    ScopedEnv o("QM_FAKE_OUT", out), e("QM_FAKE_ERR", ""), c("QM_FAKE_EXIT", "0");
    EXPECT_THROW(probe_duration_seconds(platform::path_from_utf8(test::fake_tool_path()), "x"), Error)
        << out;
  }
}

TEST(ProbeDurationSeconds, ToolThatCannotStartFails) {
  test::TempDir dir;
  // A path to no file the test wrote, so the tool cannot start at all.
  EXPECT_THROW(probe_duration_seconds(dir.path() / "no-ffprobe-here", "x"), Error);
}

class RealFfprobe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::test_ffprobe_path().empty() || test::test_ffmpeg_path().empty()) {
      GTEST_SKIP() << "no ffmpeg/ffprobe for the tests";
    }
  }
  std::filesystem::path ffprobe() const {
    return platform::path_from_utf8(test::test_ffprobe_path());
  }
  // The accented directory name puts non-ASCII characters in every path the fixture's tests use.
  test::TempDir dir{"Pasta de Áudio"};
};

TEST_F(RealFfprobe, ReadsTheDurationOfAnAccentedFile) {
  const std::string input = dir.file("canção de teste.wav");
  test::make_tone(input, 2.5);
  EXPECT_NEAR(probe_duration_seconds(ffprobe(), platform::path_from_utf8(input)), 2.5, 0.01);
}

TEST_F(RealFfprobe, MissingInputFailsWithTheToolsMessage) {
  try {
    probe_duration_seconds(ffprobe(), dir.path() / platform::path_from_utf8("não existe.mp3"));
    FAIL() << "no failure";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()), "");
    // The message names the missing file, so the tool's own stderr reaches the caller.
    EXPECT_NE(std::string(e.what()).find("não existe.mp3"), std::string::npos) << e.what();
  }
}

TEST_F(RealFfprobe, TextFileIsNoAudio) {
  const std::string input = dir.file("notas.mp3");
  // A text file with an audio extension: the name alone does not make the probe succeed.
  test::write_file(platform::path_from_utf8(input), "isto não é áudio\n");
  EXPECT_THROW(probe_duration_seconds(ffprobe(), platform::path_from_utf8(input)), Error);
}

}  // namespace
}  // namespace quillmere::tools
