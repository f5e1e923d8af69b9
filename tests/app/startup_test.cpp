/*
 * Tests the startup routines. _startup_record formats a five-line record (time, frozen flag,
 * executable, working directory, resource folder), each line ended by kLineEnd.
 * _write_startup_marker appends that record to startup.log beside the executable and swallows
 * write failures. _portable_layout_complete decides whether a packaged run has its resources. Each
 * test builds its RunContext through the fixture's context(), whose arguments choose the packaged
 * state and the reported folder.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include "core/directories.h"
#include "platform/paths.h"
#include "run_context_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace quillmere::app {
namespace {

class Startup : public test::RunContextFixture {
 protected:
  Startup() : RunContextFixture("Início Ção") {}
};

TEST_F(Startup, RecordHasFiveLinesInOrder) {
  const RunContext c = context();
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 0;
  when.tm_mday = 2;
  when.tm_hour = 3;
  when.tm_min = 4;
  when.tm_sec = 5;
  // A negative tm_isdst lets mktime work out daylight saving itself, so the local time formats
  // back as exactly 03:04:05.
  when.tm_isdst = -1;
  const std::string record = _startup_record(c, std::mktime(&when), "C:\\Pasta Atual");
  const std::string nl = kLineEnd;
  EXPECT_EQ(record, "2026-01-02 03:04:05" + nl + "frozen=True" + nl +
                        "executable=" + c.executable_path + nl + "cwd=C:\\Pasta Atual" + nl +
                        "resources=" + *c.reported_resource_dir + nl);
  // An unpackaged context reports no resource folder, so the record says frozen=False and its last
  // line is a bare "resources=" (10 characters) plus the line end.
  RunContext none = context(false);
  EXPECT_NE(_startup_record(none, 0, "x").find(nl + "frozen=False" + nl), std::string::npos);
  EXPECT_EQ(
      _startup_record(none, 0, "x").substr(_startup_record(none, 0, "x").size() - 10 - nl.size()),
      "resources=" + nl);
}

TEST_F(Startup, EachStartAppendsOneRecord) {
  const RunContext c = context();
  _write_startup_marker(c);
  const std::string first = test::read_file(exe_dir / "startup.log");
  _write_startup_marker(c);
  const std::string both = test::read_file(exe_dir / "startup.log");
  EXPECT_EQ(both.substr(0, first.size()), first);
  size_t lines = 0;
  // Each record has five lines, so two appended records give 10 line ends.
  for (size_t at = 0; (at = both.find(kLineEnd, at)) != std::string::npos; at += 1) ++lines;
  EXPECT_EQ(lines, 10u);
#ifdef _WIN32
  // On Windows the first LF must directly follow the first CR, and equal LF and CR counts rule out
  // any bare line feed or carriage return.
  EXPECT_EQ(both.find("\n"), both.find("\r\n") + 1);  // every line feed ends a CR LF
  EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), std::count(both.begin(), both.end(), '\r'));
#endif
  EXPECT_NE(both.substr(0, 3), "\xEF\xBB\xBF");                                // no byte-order mark
  EXPECT_NE(both.find("executable=" + c.executable_path), std::string::npos);  // UTF-8 kept
}

TEST_F(Startup, UnwritableLogIsSilentlySkipped) {
  // A folder at the log's path makes the append fail, and the call must neither throw nor touch
  // that folder.
  fs::create_directories(exe_dir / "startup.log");  // a folder where the file should be
  EXPECT_NO_THROW(_write_startup_marker(context()));
  EXPECT_TRUE(fs::is_directory(exe_dir / "startup.log"));
}

TEST_F(Startup, LayoutCheck) {
  const std::string internal = platform::path_to_utf8(exe_dir / "_internal");
  const std::string elsewhere = platform::path_to_utf8(root.path() / "recursos");
  struct Case {
    const char* name;
    bool packaged;
    const char* internal_entry;  // "dir", "file" or nullptr
    std::optional<std::string> reported;
    bool make_reported_dir;
    bool complete;
  } cases[] = {
      {"development run", false, nullptr, std::nullopt, false, true},
      {"_internal folder", true, "dir", internal, false, true},
      {"_internal is a file", true, "file", internal, false, true},
      {"reported folder exists elsewhere", true, nullptr, elsewhere, true, true},
      {"nothing reported", true, nullptr, std::nullopt, false, false},
      {"empty report", true, nullptr, std::string(), false, false},
      {"reported folder missing", true, nullptr, elsewhere, false, false},
  };
  // Each case starts by removing both entries, since leftovers from the previous case would change
  // the verdict.
  for (const auto& c : cases) {
    fs::remove_all(exe_dir / "_internal");
    fs::remove_all(root.path() / "recursos");
    const std::string entry = c.internal_entry ? c.internal_entry : "";
    if (entry == "dir") fs::create_directories(exe_dir / "_internal");
    if (entry == "file") test::write_file(exe_dir / "_internal", "x");
    if (c.make_reported_dir) fs::create_directories(root.path() / "recursos");
    // A development run is always complete. A packaged run is complete with an _internal entry
    // beside the executable, folder or file, or else only if the reported folder exists as a
    // directory.
    EXPECT_EQ(_portable_layout_complete(context(c.packaged, c.reported)), c.complete) << c.name;
  }
  // A file standing where the reported folder should be does not count.
  test::write_file(root.path() / "recursos", "x");
  EXPECT_FALSE(_portable_layout_complete(context(true, elsewhere)));
}

TEST(LayoutBox, TextIsFourLinesWithTheSecondEmpty) {
  EXPECT_EQ(std::string(kLayoutBoxText),
            "Não encontrei a pasta '_internal' ao lado do executável.\n\n"
            "Esse programa é portátil, mas precisa estar com a pasta '_internal' junto.\n"
            "Se você baixou um .zip, extraia tudo para uma pasta e execute o .exe por lá.");
}

}  // namespace
}  // namespace quillmere::app
