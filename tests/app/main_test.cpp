/*
 * Checks how main reports a failed run: a clean run returns zero and writes nothing, while any
 * thrown value writes a crash log that replaces the previous one and shows one box naming it. Box
 * hands main a recorder that counts boxes and keeps the last title and message.
 */
#include "app/main.h"

#include <gtest/gtest.h>

#include "app/startup.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "run_context_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace quillmere::app {
namespace {

struct Box {
  int shown = 0;
  std::string title;
  std::string message;
  // The closure holds this, so the Box must outlive each main call.
  ErrorBox recorder() {
    return [this](const std::string& t, const std::string& m) {
      ++shown;
      title = t;
      message = m;
    };
  }
};

class Main : public test::RunContextFixture {
 protected:
  Main() : RunContextFixture("Falha Ção") {}
  fs::path crash_log() const { return fs::canonical(exe_dir) / kCrashLogName; }
};

TEST_F(Main, CleanRunReturnsZeroAndWritesNothing) {
  Box box;
  EXPECT_EQ(main([] {}, context(), box.recorder()), 0);
  EXPECT_EQ(box.shown, 0);
  EXPECT_FALSE(fs::exists(crash_log()));
}

TEST_F(Main, FailureWritesTheCrashLogAndShowsTheBox) {
  Box box;
  EXPECT_NE(main([] { throw Error("janela não pôde ser criada"); }, context(), box.recorder()), 0);
  const std::string log = test::read_file(crash_log());
  EXPECT_NE(log.find("quillmere::Error: janela não pôde ser criada"), std::string::npos) << log;
  EXPECT_NE(log.find("Stack trace"), std::string::npos);
  EXPECT_EQ(box.shown, 1);
  EXPECT_EQ(box.title, "Erro");
  EXPECT_EQ(box.message,
            "O aplicativo fechou por um erro.\nLog:\n" + platform::path_to_utf8(crash_log()));
#ifdef _WIN32
  // On Windows the log's lines end in CR LF.
  EXPECT_NE(log.find("\r\n"), std::string::npos);
#endif
}

TEST_F(Main, SecondFailureReplacesTheFirst) {
  Box box;
  main([] { throw std::runtime_error("primeira"); }, context(), box.recorder());
  main([] { throw std::logic_error("segunda"); }, context(), box.recorder());
  const std::string log = test::read_file(crash_log());
  // The first message being gone shows the log is rewritten, not appended to.
  EXPECT_EQ(log.find("primeira"), std::string::npos);
  EXPECT_NE(log.find("std::logic_error: segunda"), std::string::npos) << log;
}

TEST_F(Main, FailureOfAnyKindIsReported) {
  Box box;
  EXPECT_NE(main([] { throw 42; }, context(), box.recorder()), 0);
  // A thrown int has no text, so the log is expected to name its type.
  EXPECT_NE(test::read_file(crash_log()).find("int"), std::string::npos);
  EXPECT_EQ(box.shown, 1);
}

TEST_F(Main, BoxNamesTheLogEvenWhenItCannotBeWritten) {
  // A folder at the log's path makes writing the file fail.
  fs::create_directories(exe_dir / kCrashLogName);  // a folder blocks the file
  Box box;
  EXPECT_NE(main([] { throw Error("x"); }, context(), box.recorder()), 0);
  EXPECT_EQ(box.shown, 1);
  EXPECT_NE(box.message.find(platform::path_to_utf8(crash_log())), std::string::npos);
}

TEST_F(Main, NoLogFolderAtAllEndsWithoutABox) {
  test::write_file(root.path() / "bloqueio", "x");
  RunContext c = context();
  // The executable's folder lies under a regular file and the local app data is that file, so no
  // log folder can be made.
  c.executable_path = platform::path_to_utf8(root.path() / "bloqueio" / "Quillmere.exe");
  c.local_app_data = platform::path_to_utf8(root.path() / "bloqueio");
  Box box;
  EXPECT_NE(main([] { throw Error("x"); }, c, box.recorder()), 0);
  // With no log to name, no box is shown, though main still returns nonzero.
  EXPECT_EQ(box.shown, 0);
}

}  // namespace
}  // namespace quillmere::app
