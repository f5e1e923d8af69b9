// "Baixar ffmpeg" in a package whose download address is the local test
// server: the real archive layout, its published checksum, the progress bar
// as a person watches it, the tools installed beside the program and found
// again at the next start.
#include <gtest/gtest.h>

#include <windows.h>
// commctrl.h needs the types of windows.h first.
#include <commctrl.h>

#include <iostream>
#include <thread>

#include "e2e_support.h"
#include "local_https.h"
#include "platform/paths.h"
#include "tcp_relay.h"
#include "win_driver.h"

namespace fs = std::filesystem;

namespace quillmere::e2e {
namespace {

bool same_bytes(const fs::path& a, const fs::path& b) {
  return fs::file_size(a) == fs::file_size(b) && test::read_file(a) == test::read_file(b);
}

TEST(DownloadInThePortableFolder, InstallsTheToolsBesideTheProgramAndFindsThemNextTime) {
  const test::LocalHttps* server = test::local_https();
  if (server == nullptr) GTEST_SKIP() << "the local HTTPS server is not running";
  const fs::path archive = server->archive("real_windows.zip");
  ASSERT_TRUE(fs::exists(archive)) << "the server holds no archive of the real tools";
  std::unique_ptr<TcpRelay> relay;
  try {
    relay = std::make_unique<TcpRelay>(QM_E2E_DOWNLOAD_PORT, server->https_port);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }

  test::TempDir desk{"Área de Trabalho"};
  const fs::path folder = unpack_package(platform::path_from_utf8(QM_E2E_DOWNLOAD_PACKAGE),
                                         desk.path() / platform::path_from_utf8("Cópia Portátil"));
  const fs::path exe = folder / "Quillmere.exe";
  const fs::path bin = folder / "ffmpeg" / "bin";
  const std::string installed = utf8(bin / "ffmpeg.exe");
  const std::map<std::string, std::optional<std::string>> no_path{{"PATH", ""}};

  {
    Program program(exe, no_path);
    MainWindow w;
    ASSERT_TRUE(w.attach(program.pid()));
    ASSERT_EQ(text(w.tool_status), kNoToolStatus);
    ASSERT_TRUE(enabled(w.download));
    test::click(w.download);

    // The bar as a person sees it, until the result box shows.
    std::vector<int> seen;
    std::optional<Box> box;
    for (int waited = 0; waited < kJobWaitMs && !box; waited += 10) {
      DWORD_PTR position = 0;
      if (SendMessageTimeoutW(w.progress, PBM_GETPOS, 0, 0, SMTO_NORMAL, 5000, &position)) {
        if (seen.empty() || seen.back() != static_cast<int>(position)) {
          seen.push_back(static_cast<int>(position));
        }
      }
      box = take_box(program.pid(), 0);
      if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(box) << "no box after the download";
    EXPECT_EQ(box->title, "OK");
    EXPECT_EQ(box->text, "ffmpeg baixado e pronto para uso.");
    EXPECT_GE(relay->connections(), 1);

    std::string values;
    for (int v : seen) values += std::to_string(v) + " ";
    bool between = false;
    for (int v : seen) between = between || (v > 0 && v < 100);
    EXPECT_TRUE(between) << "the bar never showed a share of the download: " << values;
    std::cout << "[ note ] bar positions seen: " << values << "\n";
    // While the download runs the bar only fills; it is set back to 0 only
    // when the job ends, which may come before the box is read.
    std::size_t rising = 0;
    while (rising + 1 < seen.size() && seen[rising + 1] >= seen[rising]) ++rising;
    for (std::size_t i = rising + 1; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i], 0) << "the bar went back before the end: " << values;
    }

    EXPECT_EQ(wait_for_text(w.tool_status, "ffmpeg: " + installed), "ffmpeg: " + installed);
    EXPECT_TRUE(wait_for_enabled(w.download, true));
    const fs::path tools = platform::path_from_utf8(test::test_ffmpeg_path()).parent_path();
    for (const char* tool : {"ffmpeg.exe", "ffprobe.exe"}) {
      ASSERT_TRUE(fs::exists(bin / tool)) << tool << " is not in " << utf8(bin);
      EXPECT_TRUE(same_bytes(bin / tool, tools / tool)) << tool << " differs from the served one";
    }
    EXPECT_FALSE(fs::exists(folder / "ffmpeg_download")) << "the download folder stayed";

    PostMessageW(w.window, WM_CLOSE, 0, 0);
    const auto status = program.wait_exit(kWindowWaitMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
  }

  // The next start finds them in the folder beside itself.
  Program again(exe, no_path);
  MainWindow w;
  ASSERT_TRUE(w.attach(again.pid()));
  EXPECT_EQ(text(w.tool_status), "ffmpeg: " + installed);
  PostMessageW(w.window, WM_CLOSE, 0, 0);
  EXPECT_EQ(again.wait_exit(kWindowWaitMs), std::optional<int>(0));
}

// "Baixar ffmpeg" with nothing answering at the archive's address, as when
// the computer is offline, and the window closed a moment later: whether
// the failure's box came before the close or would come after it, no box
// is left on screen once the window has gone, the program ends by itself
// with status 0, and no download folder stays beside it.
TEST(DownloadInThePortableFolder, ClosedDuringAFailingDownloadItEndsWithNoBoxLeft) {
  test::TempDir desk{"Área de Trabalho"};
  const fs::path folder = unpack_package(platform::path_from_utf8(QM_E2E_DOWNLOAD_PACKAGE),
                                         desk.path() / platform::path_from_utf8("Sem Rede"));
  // No relay at the package's address: the connection is refused.
  Program program(folder / "Quillmere.exe", {{"PATH", ""}});
  MainWindow w;
  ASSERT_TRUE(w.attach(program.pid()));
  test::click(w.download);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  PostMessageW(w.window, WM_CLOSE, 0, 0);

  // The close ends at once whatever the download was doing; a program still
  // there after that is held by something, and a box it shows is read and
  // pressed away so that it can end.
  std::optional<int> status = program.wait_exit(kWindowWaitMs / 4);
  std::optional<Box> left;
  if (!status) {
    left = take_box(program.pid(), 0);
    status = program.wait_exit(kWindowWaitMs);
  }
  EXPECT_FALSE(left) << "a box outlived the window: " << left->title << ": " << left->text;
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(fs::exists(folder / "ffmpeg_download")) << "the download folder stayed";
}

}  // namespace
}  // namespace quillmere::e2e
