// quillmere-cli --verificar: a sound pack checked as SvxLink reads it, one
// line per finding on standard output and a summary; nothing is written.
#pragma once

#include <string>
#include <vector>

namespace quillmere::cli {

// True when the arguments ask for a check rather than a conversion: they
// name --verificar (or --referencia, which belongs to it) before any "--".
bool is_verify_command(const std::vector<std::string>& args);

// Runs the check and returns the exit status: 0 with no erro, 1 with any,
// 2 for a command line that cannot be run (its reason on standard error).
int run_verify(const std::vector<std::string>& args);

}  // namespace quillmere::cli
