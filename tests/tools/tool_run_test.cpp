// How a tool's run becomes success or the text the user reads, for each
// way of judging it, with a stand-in tool that answers as each case says.
#include "tools/tool_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "test_support.h"

namespace quillmere::tools {
namespace {

using test::ScopedEnv;
using Verdict = ToolRun::Verdict;

TEST(RunTool, EachVerdictJudgesTheEndOfARun) {
  const struct {
    const char* name;
    Verdict verdict;
    const char* out;
    const char* err;
    const char* exit_code;
    const char* result;  // standard output on success
    const char* error;   // the reason on failure
  } cases[] = {
      {"a clean run", Verdict::message_fails, "pronto\\n", "", "0", "pronto\n", nullptr},
      {"a message with status 0 fails", Verdict::message_fails, "", "  disco cheio \\n", "0",
       nullptr, "disco cheio"},
      {"a silent failure", Verdict::message_fails, "", " \\n", "1", nullptr, "Falha."},
      {"standard output is no reason", Verdict::message_fails, "saída", "", "1", nullptr,
       "Falha."},
      {"status 0 with a message is success", Verdict::exit_status, "12.5\\n", "aviso\\n", "0",
       "12.5\n", nullptr},
      {"a failure with its reason", Verdict::exit_status, "42", "\\n não lido \\n", "1", nullptr,
       "não lido"},
      {"a failure without one", Verdict::exit_status, "42", "", "1", nullptr, "Falha."},
      {"standard output as the reason", Verdict::exit_status_reason_from_output,
       "  só na saída \\n", "", "1", nullptr, "só na saída"},
      {"standard error before standard output", Verdict::exit_status_reason_from_output, "saída",
       "erro", "1", nullptr, "erro"},
      {"neither", Verdict::exit_status_reason_from_output, " ", "\\n", "1", nullptr, "Falha."},
      {"status 0 with a message is success here too", Verdict::exit_status_reason_from_output, "",
       "aviso", "0", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv out("QM_FAKE_OUT", c.out), err("QM_FAKE_ERR", c.err),
        code("QM_FAKE_EXIT", c.exit_code);
    const ToolRun run{.command = {test::fake_tool_path()}, .failure = "Falha.", .verdict = c.verdict};
    std::string result;
    const std::string error = test::error_of([&] { result = run_tool(run); });
    if (c.error) {
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(result, c.result);
    }
  }
}

TEST(RunTool, StreamedOutputIsHandedOverAndNotKept) {
  ScopedEnv out("QM_FAKE_OUT", "amostras"), err("QM_FAKE_ERR", ""), code("QM_FAKE_EXIT", "0");
  std::string streamed;
  std::vector<std::shared_ptr<platform::ChildProcess>> told;
  const std::string kept = run_tool({.command = {test::fake_tool_path()},
                                     .failure = "Falha.",
                                     .on_start = [&](const auto& run) { told.push_back(run); },
                                     .output = [&](std::string_view b) { streamed += b; }});
  EXPECT_EQ(kept, "");
  EXPECT_EQ(streamed, "amostras");
  EXPECT_EQ(told.size(), 1u);
}

// The taker of the output fails (a full disk, for one): the run is ended
// at once, even while another holder keeps it, and the taker's failure is
// the one reported.
TEST(RunTool, AFailingTakerEndsTheRun) {
  ScopedEnv out("QM_FAKE_OUT", "amostras"), err("QM_FAKE_ERR", ""), code("QM_FAKE_EXIT", "0"),
      sleep("QM_FAKE_SLEEP_MS", "600000");
  std::shared_ptr<platform::ChildProcess> held;
  const std::string error = test::error_of([&] {
    run_tool({.command = {test::fake_tool_path()},
              .failure = "Falha.",
              .on_start = [&](const auto& run) { held = run; },
              .output = [](std::string_view) { throw Error("Disco cheio."); }});
  });
  EXPECT_EQ(error, "Disco cheio.");
  ASSERT_TRUE(held);
  // Ended: gone within moments, not after the ten minutes it would sleep.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (held->running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(held->running());
}

TEST(RunTool, AToolThatCannotStartFails) {
  test::TempDir dir;
  EXPECT_NE(test::error_of([&] {
              run_tool({.command = {(dir.path() / "nenhum").string()}, .failure = "Falha."});
            }),
            "");
}

}  // namespace
}  // namespace quillmere::tools
