#include "tools/ffmpeg_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <set>
#include <thread>

#include "local_https.h"
#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "platform/process.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace quillmere::tools {
namespace {

using Progress = std::vector<std::optional<double>>;

using platform::kWindows;

TEST(Report, RatioOfWholeBlocksCappedAtOneOrNoneWithoutASize) {
  const struct {
    std::int64_t blocks, block_size, total;
    std::optional<double> expected;
  } cases[] = {
      {0, 8192, 100000, 0.0},     {1, 8192, 100000, 0.08192},  {12, 8192, 100000, 0.98304},
      {13, 8192, 100000, 1.0},  // 106496 whole-block bytes pass the total
      {1, 8192, 8192, 1.0},       {0, 8192, -1, std::nullopt}, {5, 8192, -1, std::nullopt},
      {0, 8192, 0, std::nullopt},  // an announced length of 0
      {3, 8192, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    Progress got;
    report(c.blocks, c.block_size, c.total, [&](std::optional<double> r) { got.push_back(r); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].has_value(), c.expected.has_value()) << c.blocks << " " << c.total;
    if (c.expected) {
      EXPECT_DOUBLE_EQ(*got[0], *c.expected);
    }
  }
}

TEST(PublishedSha256, FirstRunOfExactlySixtyFourHexDigits) {
  const std::string d = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  std::string upper = d;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  const struct {
    std::string text;
    std::optional<std::string> digest;
  } cases[] = {
      {d, d},
      {d + "  ffmpeg-release-essentials.zip\n", d},
      {"\xEF\xBB\xBF" + upper + "\r\n", d},
      {"ffmpeg-7.1-essentials_build.zip: " + d, d},
      {"  \t\n" + d + "\n", d},
      {d.substr(0, 63), std::nullopt},
      {d + "0", std::nullopt},  // 65 digits: not a SHA-256
      {d + d, std::nullopt},    // 128 digits: a SHA-512 is no SHA-256
      {"", std::nullopt},
      {"<html>404 Not Found</html>", std::nullopt},
      {"abc " + d.substr(0, 40) + " " + d, d},
  };
  for (const auto& c : cases) EXPECT_EQ(_published_sha256(c.text), c.digest) << c.text;
}

TEST(NormalisedName, LowerCaseAndSlashes) {
  EXPECT_EQ(_normalised_name("Top\\BIN\\FFmpeg.EXE"), "top/bin/ffmpeg.exe");
  EXPECT_EQ(_normalised_name("Música/Ção"), "música/Ção");  // ASCII letters only
}

std::string fake_program(const std::string& name) {
  std::string one = "MZ fake " + name + "\n", all;
  for (int i = 0; i < 50; ++i) all += one;
  return all;
}

// Every file and folder below `root`, as relative generic paths.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  if (!fs::exists(root, ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    out.insert(platform::path_to_utf8(e.path().lexically_relative(root).generic_u8string()));
  }
  return out;
}

const std::set<std::string> kResultOnly = {"ffmpeg", "ffmpeg/bin", "ffmpeg/bin/ffmpeg.exe",
                                           "ffmpeg/bin/ffprobe.exe"};

class DownloadAndExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    server = test::local_https();
    if (!server) GTEST_SKIP() << "needs the https_server fixture";
    // The canary sits where "../../top" from target_dir would lead.
    test::write_file(work.path() / "top" / "canary.txt", "keep me");
  }

  std::string run(const std::string& url) {
    progress.clear();
    try {
      result = download_and_extract_ffmpeg(
          target, [&](std::optional<double> r) { progress.push_back(r); }, url);
    } catch (const Error& e) {
      return e.what();
    }
    return {};
  }

  // Nothing was written, read or removed beside target_dir.
  void expect_surroundings_untouched() {
    std::set<std::string> expected = {"top", "top/canary.txt", "Programa Ção"};
    if (fs::exists(target)) expected.insert("Programa Ção/ffmpeg_download");
    for (const auto& inside : tree(target))
      expected.insert("Programa Ção/ffmpeg_download/" + inside);
    EXPECT_EQ(tree(work.path()), expected);
  }

  void expect_refused_before_fetching();

  const test::LocalHttps* server = nullptr;
  test::TempDir work{"Baixar FFmpeg"};
  // Two levels below the work folder, so that "../../top" would reach the canary.
  fs::path target = work.path() / platform::path_from_utf8("Programa Ção") / "ffmpeg_download";
  fs::path result;
  Progress progress;
};

TEST_F(DownloadAndExtract, ArchiveLayouts) {
  struct Case {
    const char* archive;
    std::optional<std::string> failure;  // a part of the message; none for success
    std::set<std::string> left;          // what target_dir holds afterwards
    std::string ffmpeg = "ffmpeg";       // the fake program placed as ffmpeg.exe
  };
  std::set<std::string> two_levels = kResultOnly;
  two_levels.insert("outer");  // the outer folder of the prefix stays, empty
  const std::set<std::string> ffmpeg_only = {"ffmpeg", "ffmpeg/bin", "ffmpeg/bin/ffmpeg.exe"};
  const std::set<std::string> only_zip = {"ffmpeg.zip"};
  const std::vector<Case> cases = {
      {"realistic.zip", std::nullopt, kResultOnly},
      {"two_levels.zip", std::nullopt, two_levels},
      {"no_ffprobe.zip", std::nullopt, ffmpeg_only},
      {"two_candidates.zip", std::nullopt, kResultOnly, "first ffmpeg"},
      // Found in any letter case; the copy of step 10 asks the file system for
      // "ffmpeg.exe", which only a case-blind one (Windows) finds.
      {"mixed_case.zip",
       kWindows ? std::nullopt
                : std::optional<std::string>("O ffmpeg.exe não foi extraído corretamente."),
       kWindows ? kResultOnly : std::set<std::string>{"ffmpeg", "ffmpeg/bin"}},
      {"zip64.zip", std::nullopt, kResultOnly},
      {"streamed.zip", std::nullopt, kResultOnly},
      {"sum_bom.zip", std::nullopt, kResultOnly},
      {"hostile_dotdot.zip", std::nullopt, kResultOnly},
      {"hostile_backslash.zip", std::nullopt, kResultOnly},
      {"hostile_absolute.zip", std::nullopt, kResultOnly},
      {"hostile_drive.zip", std::nullopt, kResultOnly},
      {"hostile_drive_root.zip", std::nullopt, kResultOnly},
      {"top_bin.zip", "Não foi possível encontrar ffmpeg.exe dentro do arquivo baixado.", only_zip},
      // The extracted "bin" is final_bin_dir itself: one file is both ends of the copy.
      {"prefix_ffmpeg.zip", "mesmo arquivo", kResultOnly},
      {"crc.zip", "CRC-32", {"ffmpeg.zip", "top", "top/bin"}},
      {"truncated.zip", "não é um arquivo ZIP válido", only_zip},
      {"not_a_zip.zip", "não é um arquivo ZIP válido", only_zip},
      {"sum_wrong.zip", "não confere com a soma de verificação SHA-256", only_zip},
      {"sum_missing.zip", "Não foi possível obter a soma de verificação", {}},
      {"sum_malformed.zip", "não contém um SHA-256 válido", {}},
      // Names that Windows would read as a device or an alternate stream.
      {"hostile_device.zip", kWindows ? std::optional<std::string>("dispositivo") : std::nullopt,
       kWindows ? std::set<std::string>{"ffmpeg.zip", "top", "top/bin", "top/bin/ffmpeg.exe"}
                : ffmpeg_only},
      {"hostile_stream.zip", kWindows ? std::optional<std::string>("fluxo") : std::nullopt,
       kWindows ? std::set<std::string>{"ffmpeg.zip", "top", "top/bin", "top/bin/ffmpeg.exe"}
                : ffmpeg_only},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    fs::remove_all(target);
    const std::string message = run(server->url(std::string("files/a/") + c.archive));
    if (c.failure) {
      EXPECT_NE(message.find(*c.failure), std::string::npos) << message;
    } else {
      ASSERT_EQ(message, "");
      EXPECT_EQ(result, target / "ffmpeg" / "bin" / "ffmpeg.exe");
      EXPECT_EQ(test::read_file(result), fake_program(c.ffmpeg));
      if (c.left.count("ffmpeg/bin/ffprobe.exe")) {
        EXPECT_EQ(test::read_file(target / "ffmpeg" / "bin" / "ffprobe.exe"),
                  fake_program(c.ffmpeg == "ffmpeg" ? "ffprobe" : "first ffprobe"));
      }
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.front(), 0.0);
      EXPECT_EQ(progress.back(), 1.0);
      EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
    EXPECT_EQ(tree(target), c.left);
    expect_surroundings_untouched();
  }
}

TEST_F(DownloadAndExtract, TransferCases) {
  const struct {
    std::string url;
    std::optional<std::string> failure;
    std::set<std::string> left;
  } cases[] = {
      {server->url("redirect/3/files/a/realistic.zip"), std::nullopt, kResultOnly},
      {server->url("loop/files/a/realistic.zip"), "redireciona", {}},
      {server->url("to-http/files/a/realistic.zip"), "HTTPS", {}},
      {server->url("status/404/files/a/realistic.zip"), "404", {}},
      {server->url("status/500/files/a/realistic.zip"), "500", {}},
      {server->url("short/files/a/realistic.zip"), "antes do fim", {"ffmpeg.zip"}},
      {server->url("files/a/realistic.zip", "untrusted"), "certificado", {}},
      {server->url("files/a/realistic.zip", "expired"), "certificado", {}},
      {server->url("files/a/realistic.zip", "wronghost"), "certificado", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    fs::remove_all(target);
    const std::string message = run(c.url);
    if (c.failure) {
      EXPECT_NE(message.find(*c.failure), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, "");
    }
    EXPECT_EQ(tree(target), c.left);
  }
  // The short body: what came stays, half of the archive.
  EXPECT_TRUE(fs::exists(target));
}

// Something that is somebody else's stands at the target: the download is
// refused before the folder is made and anything fetched.
void DownloadAndExtract::expect_refused_before_fetching() {
  bool made = false;
  const std::string message = test::error_of([&] {
    download_and_extract_ffmpeg(
        target, [](std::optional<double>) {}, server->url("files/a/realistic.zip"),
        [&] { made = true; });
  });
  EXPECT_NE(message.find("já existe algo com esse nome que não pôde ser apagado"),
            std::string::npos)
      << message;
  EXPECT_FALSE(made);
}

// A link or junction left where the download folder goes is somebody
// else's: the download is refused before anything is fetched, and the link
// and what it points to stay exactly as they were.
TEST_F(DownloadAndExtract, ALinkPlantedAtTheTargetIsRefusedAndLeftAsItIs) {
  const fs::path elsewhere = work.path() / platform::path_from_utf8("Documentos importantes");
  test::write_file(elsewhere / "carta.txt", "não apague");
  fs::create_directories(target.parent_path());
  for (const bool junction : {false, true}) {
    if (junction && !kWindows) continue;
    SCOPED_TRACE(junction ? "junction" : "symbolic link");
    if (!test::plant_link(target, elsewhere, junction)) {
      std::cout << "[ skipped ] this system makes no link of that kind from a program\n";
      continue;
    }
    ASSERT_EQ(platform::entry_kind(target), platform::EntryKind::link);
    expect_refused_before_fetching();
    EXPECT_EQ(platform::entry_kind(target), platform::EntryKind::link);
    EXPECT_EQ(tree(elsewhere), std::set<std::string>{"carta.txt"});
    EXPECT_EQ(test::read_file(elsewhere / "carta.txt"), "não apague");
    fs::remove(target);
  }
}

// The same with links made on the host's side, which is how a link reaches
// the program under wine, where it shows as what it leads to (and deleting
// it deletes that): to a folder, and to a file. The host's shell tells that
// each is still a link.
TEST_F(DownloadAndExtract, AHostLinkPlantedAtTheTargetIsRefusedAndLeftAsItIs) {
  std::string planted = QM_PLANTED_DIR;
  if (kWindows) {
    planted = "Z:" + planted;
    std::replace(planted.begin(), planted.end(), '/', '\\');
  }
  const fs::path folder = platform::path_from_utf8(planted);
  const fs::path letter = folder / "alvo" / "carta.txt";
  if (!fs::exists(letter)) {
    GTEST_SKIP() << "no link planted: the planted_links fixture runs before this test";
  }
  for (const fs::path& link :
       {folder / "ffmpeg_download", folder / "arquivo" / "ffmpeg_download"}) {
    SCOPED_TRACE(platform::path_to_utf8(link));
    target = link;
    expect_refused_before_fetching();
    EXPECT_EQ(tree(folder / "alvo"), std::set<std::string>{"carta.txt"});
    EXPECT_EQ(test::read_file(letter), "não apague");
    if (!kWindows || test::running_under_wine()) {
      EXPECT_TRUE(test::run_host_shell("[ -L \"$1\" ]", {link}));
    }
  }
}

TEST_F(DownloadAndExtract, WithoutALengthEveryProgressCallGetsNone) {
  ASSERT_EQ(run(server->url("nolength/files/a/realistic.zip")), "");
  ASSERT_FALSE(progress.empty());
  for (const auto& p : progress) EXPECT_FALSE(p.has_value());
  EXPECT_EQ(tree(target), kResultOnly);
}

TEST_F(DownloadAndExtract, ShortBodyKeepsWhatCame) {
  run(server->url("short/files/a/realistic.zip"));
  EXPECT_EQ(fs::file_size(target / "ffmpeg.zip"),
            fs::file_size(server->archive("realistic.zip")) / 2);
}

// A hidden run that cannot turn into a stuck test run: when the result has
// not come within a minute, the child is ended and the test fails; the
// waiting thread is left behind, it holds only shared state.
platform::ProcessResult run_bounded(const std::vector<std::string>& argv) {
  const auto child = platform::ChildProcess::start(argv);
  auto promise = std::make_shared<std::promise<platform::ProcessResult>>();
  auto result = promise->get_future();
  std::thread([child, promise] { promise->set_value(child->wait()); }).detach();
  if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    child->terminate();
    ADD_FAILURE() << "no result within a minute (child still running: " << child->running() << ")";
    return {-1, "", ""};
  }
  return result.get();
}

// The real Windows programs, downloaded, verified, unpacked and run.
TEST_F(DownloadAndExtract, RealWindowsProgramsRunAfterExtraction) {
  if (!kWindows) GTEST_SKIP() << "Windows programs run only in the Windows build";
  if (!fs::exists(server->archive("real_windows.zip"))) {
    GTEST_SKIP() << "the fixture had no real ffmpeg.exe (QUILLMERE_WINTOOLS_DIR)";
  }
  ASSERT_EQ(run(server->url("files/a/real_windows.zip")), "");
  EXPECT_EQ(tree(target), kResultOnly);
  for (const fs::path& program : {result, target / "ffmpeg" / "bin" / "ffprobe.exe"}) {
    SCOPED_TRACE(platform::path_to_utf8(program));
    const auto out = run_bounded({platform::path_to_utf8(program), "-hide_banner", "-version"});
    EXPECT_EQ(out.exit_code, 0) << out.err;
    EXPECT_NE(out.out.find("version"), std::string::npos) << out.out;
  }
}

}  // namespace
}  // namespace quillmere::tools
