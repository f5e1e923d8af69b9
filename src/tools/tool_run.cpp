#include "tools/tool_run.h"

#include "platform/error.h"
#include "tools/text_util.h"

namespace quillmere::tools {

std::string run_tool(const ToolRun& run) {
  const auto child = platform::ChildProcess::start(run.command);
  if (run.on_start) run.on_start(child);
  platform::ProcessResult result;
  try {
    result = child->wait(run.output);
  } catch (...) {
    // The output's taker failed (a full disk, say): a tool left writing
    // to a pipe that nobody reads would never end.
    child->terminate();
    throw;
  }
  std::string reason(trim_white_space(result.err));
  const bool failed = run.verdict == ToolRun::Verdict::message_fails
                          ? !reason.empty() || result.exit_code != 0
                          : result.exit_code != 0;
  if (!failed) return std::move(result.out);
  if (reason.empty() && run.verdict == ToolRun::Verdict::exit_status_reason_from_output) {
    reason = std::string(trim_white_space(result.out));
  }
  throw Error(reason.empty() ? run.failure : reason);
}

}  // namespace quillmere::tools
