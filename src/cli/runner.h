// Runs a plan's conversions on several threads, each a hidden ffmpeg run
// with the window's checks, reports progress on standard error and the
// summary on standard output, and ends every running ffmpeg when the user
// interrupts.
#pragma once

#include <filesystem>
#include <optional>

#include "cli/options.h"
#include "cli/plan.h"

namespace quillmere::cli {

// The program's exit status: 0 when every job was converted or skipped as
// existing, 1 when any failed, was refused or was interrupted, or when the
// summary could not be written. `ffprobe` is needed when the options cut a
// start without an end.
int run_plan(const Plan& plan, const Options& options, const std::filesystem::path& ffmpeg,
             const std::optional<std::filesystem::path>& ffprobe);

}  // namespace quillmere::cli
