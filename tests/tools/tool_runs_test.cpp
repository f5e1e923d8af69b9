// Ending the tool runs a program started: real child processes that would
// sleep for minutes, ended by close() whether they started before it or
// after.
#include "tools/tool_runs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "test_support.h"

namespace quillmere::tools {
namespace {

std::shared_ptr<platform::ChildProcess> sleeper() {
  return platform::ChildProcess::start({test::test_child_path(), "sleep", "600000", "exit", "0"});
}

TEST(ToolRuns, CloseEndsTheRunsGoingAndEveryRunAddedLater) {
  ToolRuns runs;
  const auto first = sleeper();
  const auto second = sleeper();
  EXPECT_TRUE(runs.add(first));
  EXPECT_TRUE(runs.add(second));
  // A run that has ended and been let go of is no trouble to close().
  {
    const auto done = platform::ChildProcess::start({test::test_child_path(), "exit", "0"});
    EXPECT_TRUE(runs.add(done));
    EXPECT_EQ(done->wait().exit_code, 0);
  }
  EXPECT_FALSE(runs.closed());

  runs.close();
  EXPECT_TRUE(runs.closed());
  // Ended, not finished: a sleeper that ran its course would exit with 0.
  EXPECT_NE(first->wait().exit_code, 0);
  EXPECT_NE(second->wait().exit_code, 0);

  const auto late = sleeper();
  EXPECT_FALSE(runs.add(late));
  EXPECT_NE(late->wait().exit_code, 0);
}

}  // namespace
}  // namespace quillmere::tools
