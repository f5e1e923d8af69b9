// Starting the portable program as a person does, from the unpacked zip:
// the first window, an incomplete folder, and a start that cannot make its
// window at all.
#include <gtest/gtest.h>

#include <regex>

#include "e2e_support.h"
#include "platform/paths.h"
#include "win_driver.h"

namespace fs = std::filesystem;

namespace quillmere::e2e {
namespace {

class PortableFolder : public ::testing::Test {
 protected:
  test::TempDir root{"Área de Trabalho"};
  fs::path folder;
  fs::path exe;

  void SetUp() override {
    folder = unpack_package(platform::path_from_utf8(QM_E2E_PACKAGE),
                            root.path() / platform::path_from_utf8("Cópia Portátil"));
    exe = folder / "Quillmere.exe";
    ASSERT_TRUE(fs::exists(exe)) << "the package holds no " << utf8(exe);
  }

  std::vector<std::string> startup_records(std::size_t* bare_line_feeds) const {
    return crlf_lines(test::read_file(folder / "startup.log"), bare_line_feeds);
  }

  // One record, as the start of `exe` from `folder` writes it.
  void expect_one_startup_record() const {
    std::size_t bare = 0;
    const std::vector<std::string> lines = startup_records(&bare);
    EXPECT_EQ(bare, 0u) << "a line of startup.log ends without CR";
    ASSERT_EQ(lines.size(), 5u) << test::read_file(folder / "startup.log");
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")))
        << lines[0];
    EXPECT_EQ(lines[1], "frozen=True");
    EXPECT_EQ(lines[2], "executable=" + utf8(exe));
    EXPECT_EQ(lines[3], "cwd=" + utf8(folder));
    EXPECT_EQ(lines[4].rfind("resources=", 0), 0u) << lines[4];
  }
};

TEST_F(PortableFolder, FirstStartWithoutFfmpegShowsAnIdleWindowAndClosesWithZero) {
  Program program(exe, {{"PATH", ""}});
  MainWindow w;
  ASSERT_TRUE(w.attach(program.pid()));

  EXPECT_EQ(text(w.tool_status), kNoToolStatus);
  EXPECT_EQ(text(w.duration), "Duração: -");
  EXPECT_EQ(text(w.format_list), kSvxLink);
  EXPECT_EQ(text(w.start_text), "00:00");
  EXPECT_EQ(text(w.end_text), "00:00");
  EXPECT_EQ(text(w.input_entry), "");
  EXPECT_EQ(text(w.output_entry), "");
  for (HWND off : {w.play, w.stop, w.convert, w.start_slider, w.end_slider}) {
    EXPECT_FALSE(enabled(off)) << test::window_text(off) << " " << test::class_name(off);
  }
  for (HWND on : {w.browse, w.choose_output, w.select_ffmpeg, w.download, w.input_entry,
                  w.output_entry, w.format_list}) {
    EXPECT_TRUE(enabled(on)) << test::window_text(on) << " " << test::class_name(on);
  }

  PostMessageW(w.window, WM_CLOSE, 0, 0);
  const auto status = program.wait_exit(kWindowWaitMs);
  ASSERT_TRUE(status) << "the program did not end when its window was closed";
  EXPECT_EQ(*status, 0);
  expect_one_startup_record();
  EXPECT_FALSE(fs::exists(folder / "erro_inicializacao.txt"));
}

TEST_F(PortableFolder, WithoutInternalShowsTheLayoutBoxAndEndsWithTwo) {
  fs::remove_all(folder / "_internal");
  Program program(exe, {{"PATH", ""}});
  HWND box = test::wait_for_process_window(program.pid(), L"#32770", "Erro", kWindowWaitMs);
  ASSERT_NE(box, nullptr) << "no layout box";
  EXPECT_EQ(test::message_box_text(box),
            "Não encontrei a pasta '_internal' ao lado do executável.\n"
            "\n"
            "Esse programa é portátil, mas precisa estar com a pasta '_internal' junto.\n"
            "Se você baixou um .zip, extraia tudo para uma pasta e execute o .exe por lá.");
  EXPECT_EQ(test::find_process_window(program.pid(), L"QuillmereWindow", "Quillmere"), nullptr)
      << "the main window opened although the folder is incomplete";
  test::press_ok(box);
  const auto status = program.wait_exit(kWindowWaitMs);
  ASSERT_TRUE(status) << "the program did not end after the layout box";
  EXPECT_EQ(*status, 2);
  expect_one_startup_record();
  EXPECT_FALSE(fs::exists(folder / "erro_inicializacao.txt"));
}

// A desktop whose graphics driver cannot be loaded: the main window cannot
// be made. Wine takes DISPLAY from its own start, not from the environment a
// parent hands down, so the driver is switched off the way wine lets a user
// switch off any library for one program: a DllOverrides key under
// AppDefaults, for the program renamed as a user may rename it (the name
// keeps the setting away from every other start of Quillmere.exe). The crash
// box needs the same driver; where it shows after all, its text is checked
// and it is pressed away.
class WithoutGraphicsDriver {
 public:
  explicit WithoutGraphicsDriver(const std::wstring& exe_name)
      : key_(L"Software\\Wine\\AppDefaults\\" + exe_name) {
    HKEY overrides = nullptr;
    const std::wstring path = key_ + L"\\DllOverrides";
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &overrides, nullptr) != ERROR_SUCCESS) {
      ADD_FAILURE() << "cannot write wine's settings for the program";
      return;
    }
    // An empty load order: the library is never loaded.
    const wchar_t none[] = L"";
    RegSetValueExW(overrides, L"winex11.drv", 0, REG_SZ, reinterpret_cast<const BYTE*>(none),
                   sizeof none);
    RegCloseKey(overrides);
  }
  ~WithoutGraphicsDriver() { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }
  WithoutGraphicsDriver(const WithoutGraphicsDriver&) = delete;
  WithoutGraphicsDriver& operator=(const WithoutGraphicsDriver&) = delete;

 private:
  std::wstring key_;
};

TEST_F(PortableFolder, StartThatCannotMakeItsWindowLeavesTheCrashLog) {
  if (!test::running_under_wine()) GTEST_SKIP() << "the driver is switched off through wine";
  const fs::path renamed = folder / "Quillmere sem video.exe";
  fs::rename(exe, renamed);
  exe = renamed;
  WithoutGraphicsDriver no_driver(renamed.filename().wstring());
  Program program(exe, {{"PATH", ""}});
  std::optional<int> status;
  std::optional<std::string> box_text;
  for (int waited = 0; waited < kWindowWaitMs && !status; waited += 50) {
    if (HWND box = test::find_process_window(program.pid(), L"#32770", "Erro")) {
      box_text = test::message_box_text(box);
      test::press_ok(box);
    }
    status = program.wait_exit(50);
  }
  ASSERT_TRUE(status) << "the program neither ended nor showed a box";
  EXPECT_NE(*status, 0);
  const fs::path crash_log = folder / "erro_inicializacao.txt";
  ASSERT_TRUE(fs::exists(crash_log));
  const std::string log = test::read_file(crash_log);
  EXPECT_NE(log.find("Não foi possível abrir a janela"), std::string::npos) << log;
  std::size_t bare = 0;
  crlf_lines(log, &bare);
  EXPECT_EQ(bare, 0u) << "a line of the crash log ends without CR";
  if (box_text) {
    EXPECT_EQ(*box_text, "O aplicativo fechou por um erro.\nLog:\n" + utf8(crash_log));
  }
  // The record comes before the window is tried.
  expect_one_startup_record();
}

}  // namespace
}  // namespace quillmere::e2e
