// quillmere-cli --verificar: a sound pack checked as SvxLink reads it, one
// line per finding on standard output and a summary; nothing is written.
#pragma once

#include "cli/options.h"

namespace quillmere::cli {

// Runs the check of options.inputs and returns the exit status: 0 with no
// erro, 1 with any. Throws UsageError for a target or reference folder that
// does not exist, and quillmere::Error when a line of the report cannot be
// written (the check ends there).
int run_verify(const Options& options);

}  // namespace quillmere::cli
