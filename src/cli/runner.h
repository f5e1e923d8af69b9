// Runs a plan's conversions on several threads, each a hidden ffmpeg run
// with the window's checks, reports progress on standard error and the
// summary on standard output, and ends every running ffmpeg when the user
// interrupts.
#pragma once

#include <filesystem>

#include "cli/options.h"
#include "cli/plan.h"

namespace quillmere::cli {

// The program's exit status: 0 when every job was converted or skipped as
// existing, 1 when any failed, was refused or was interrupted.
int run_plan(const Plan& plan, const Options& options, const std::filesystem::path& ffmpeg);

}  // namespace quillmere::cli
