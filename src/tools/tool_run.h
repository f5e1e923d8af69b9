// One run of ffmpeg or ffprobe, hidden, and how its end becomes success or
// the text the user reads. Every run of a tool goes through run_tool; a job
// whose tool speaks differently says so with the options below.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace quillmere::tools {

// A tool's run handed out as soon as it has started, so that another thread
// can end it while the thread that started it waits for it.
using OnStart = std::function<void(const std::shared_ptr<platform::ChildProcess>&)>;

// Members start as {}, so that a designated initializer may leave any out.
struct ToolRun {
  std::vector<std::string> command{};
  // The reason given when the run fails and says nothing itself.
  std::string failure{};
  OnStart on_start{};
  // Standard output handed over chunk by chunk as it comes, and not kept.
  platform::ChildProcess::OutputSink output{};

  // How the run's end is judged.
  enum class Verdict {
    // Any text on standard error fails the run, whatever its exit status:
    // ffmpeg run with "-loglevel error" writes only errors there, and a
    // full disk may end with status 0. The text is the reason.
    message_fails,
    // Only a non-zero exit status fails the run; its standard error is the
    // reason. For ffprobe, whose answer is on standard output.
    exit_status,
    // As exit_status, and a failed run that left standard error empty gives
    // its standard output as the reason. For the preview's render.
    exit_status_reason_from_output,
  };
  Verdict verdict = Verdict::message_fails;
};

// Starts the run, tells `on_start` of it, waits for it and judges its end.
// Returns its standard output (empty when `output` took it). Throws
// quillmere::Error with the reason, white space trimmed at both ends, or
// with `failure` when nothing is left of it; with the operating system's
// message when the tool cannot be started.
std::string run_tool(const ToolRun& run);

}  // namespace quillmere::tools
