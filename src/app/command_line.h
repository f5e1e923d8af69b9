// The window program's own options: --help and --version answer on standard
// output and end the program before any window, so that they work where
// there is no display (over SSH, in a package build).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillmere::app {

extern const char* const kWindowHelpText;

// The exit status when the arguments (without the program's name) ask for
// the help or the version, after writing it to standard output: 0, or 1
// when it could not be written. Nothing for any other arguments: the window
// opens as it always does.
std::optional<int> answer_command_line(const std::vector<std::string>& args);

}  // namespace quillmere::app
