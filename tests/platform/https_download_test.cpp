/*
 * Tests download_to_file and download_to_memory against a local HTTPS fixture server, and skips
 * every test when that server is absent. fetch clears the recorded hook calls, the observer's
 * bytes and the output file before each download, so each case in a loop starts from nothing, and
 * turns a thrown Error into its text. The cases then compare the file, the observer's bytes and
 * the hook's (block, block size, total) triples with what expected_calls builds.
 */
#include "platform/https_download.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "local_https.h"
#include "platform/error.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace quillmere::platform {
namespace {

using Call = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

class HttpsDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    server = test::local_https();
    // GTEST_SKIP in SetUp stops the test before its body runs, so the tests use server without
    // checking it for null.
    if (!server) GTEST_SKIP() << "needs the https_server fixture";
    body = test::read_file(server->archive("body.bin"));
  }

  // Downloads into a fresh file; returns the failure's text, empty on success.
  std::string fetch(const std::string& url) {
    calls.clear();
    seen.clear();
    // Removing the file first lets a test tell a file this call made from one an earlier case left
    // behind.
    fs::remove(file);
    try {
      download_to_file(
          url, file,
          [&](std::int64_t b, std::int64_t s, std::int64_t t) { calls.emplace_back(b, s, t); },
          [&](const char* d, std::size_t n) { seen.append(d, n); });
    } catch (const Error& e) {
      return e.what();
    }
    return {};
  }

  // What the hook must see for a whole body of `size` bytes announced as
  // `total`: 0 blocks first, then one call per block, the last one short.
  static std::vector<Call> expected_calls(std::size_t size, std::int64_t total) {
    std::vector<Call> out{{0, DOWNLOAD_BLOCK_SIZE, total}};
    // Ceiling division: a body of two and a half blocks gives 3, so the vector holds entries 0 to
    // 3. An empty body gives 0, leaving only the initial entry. Every entry reports
    // DOWNLOAD_BLOCK_SIZE, even the short last block.
    const auto blocks = (size + DOWNLOAD_BLOCK_SIZE - 1) / DOWNLOAD_BLOCK_SIZE;
    for (std::size_t b = 1; b <= blocks; ++b) {
      out.emplace_back(static_cast<std::int64_t>(b), DOWNLOAD_BLOCK_SIZE, total);
    }
    return out;
  }

  const test::LocalHttps* server = nullptr;
  test::TempDir dir{"Baixar HTTPS"};
  fs::path file = dir.path() / "baixado.bin";
  std::string body;
  std::vector<Call> calls;
  std::string seen;
};

TEST_F(HttpsDownload, WholeBodiesReachFileObserverAndHookBlockByBlock) {
  const auto size = static_cast<std::int64_t>(body.size());
  const struct {
    const char* path;
    std::int64_t total;
  } cases[] = {
      {"files/a/body.bin", size},
      {"nolength/files/a/body.bin", -1},  // no Content-Length: every call gets -1
      {"redirect/3/files/a/body.bin", size},
      {"redirect/10/files/a/body.bin", size},  // the most redirects followed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // ASSERT rather than EXPECT: after a failed download there is no file to compare, so the
    // remaining checks for this case are skipped.
    ASSERT_EQ(fetch(server->url(c.path)), "");
    EXPECT_TRUE(test::read_file(file) == body) << "the file differs from the body";
    EXPECT_TRUE(seen == body) << "the observer saw other bytes";
    EXPECT_EQ(calls, expected_calls(body.size(), c.total));
  }
}

TEST_F(HttpsDownload, EmptyBodyCallsTheHookOnceAndMakesAnEmptyFile) {
  ASSERT_EQ(fetch(server->url("files/a/empty.bin")), "");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(calls, (std::vector<Call>{{0, DOWNLOAD_BLOCK_SIZE, 0}}));
}

TEST_F(HttpsDownload, FailuresBeforeTheBodyLeaveNoFile) {
  const struct {
    std::string url;
    const char* message;
  } cases[] = {
      {server->url("status/404/files/a/body.bin"), "404"},
      {server->url("status/500/files/a/body.bin"), "500"},
      {server->url("files/a/missing.bin"), "404"},
      {server->url("redirect/11/files/a/body.bin"), "redireciona"},
      {server->url("loop/files/a/body.bin"), "redireciona"},
      {server->url("to-http/files/a/body.bin"), "HTTPS"},
      {server->url("files/a/body.bin", "http"), "HTTPS"},
      {server->url("files/a/body.bin", "untrusted"), "certificado"},
      {server->url("files/a/body.bin", "expired"), "certificado"},
      {server->url("files/a/body.bin", "wronghost"), "certificado"},
      {"https://127.0.0.1:1/nothing-listens-here", "conectar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string message = fetch(c.url);
    // Each failure's text must name both its cause and the URL that was asked for.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_NE(message.find(c.url), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(file));
    // None of these failures may call the hook, not even with the initial block 0.
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(HttpsDownload, ShortBodyFailsAfterWritingWhatCame) {
  const std::string message = fetch(server->url("short/files/a/body.bin"));
  EXPECT_NE(message.find("antes do fim"), std::string::npos) << message;
  // The file keeps the half that arrived: a failure during the body does not remove what was
  // already written.
  EXPECT_TRUE(test::read_file(file) == body.substr(0, body.size() / 2)) << "not the half that came";
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), Call(0, DOWNLOAD_BLOCK_SIZE, static_cast<std::int64_t>(body.size())));
}

TEST_F(HttpsDownload, MemoryDownloadKeepsItsLimit) {
  // A limit equal to the body's size succeeds, and one byte less throws.
  EXPECT_EQ(download_to_memory(server->url("files/a/body.bin"), body.size()), body);
  EXPECT_THROW(download_to_memory(server->url("files/a/body.bin"), body.size() - 1), Error);
  EXPECT_THROW(download_to_memory(server->url("nolength/files/a/body.bin"), 1000), Error);
}

#ifndef _WIN32
// libcurl takes the proxy from the standard variables: one that does not
// answer makes the download fail, which shows the variable was read.
TEST_F(HttpsDownload, ProxyVariablesAreHonoured) {
  // Both spellings are cleared so that neither can exempt the local server from the proxy.
  test::ScopedEnv no_proxy_lower("no_proxy", std::nullopt);
  test::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
  test::ScopedEnv proxy("https_proxy", std::string("http://127.0.0.1:1"));
  const std::string message = fetch(server->url("files/a/body.bin"));
  // The text libcurl gives for the refused proxy connection names its host and port.
  EXPECT_NE(message.find("127.0.0.1 port 1"), std::string::npos) << message;
}
#endif

}  // namespace
}  // namespace quillmere::platform
