// Where a clip may be written: never over its own input, never onto a
// device, a folder or a read-only file, never under a name Windows would
// refuse or change. Checked before anything runs.
#pragma once

#include <filesystem>

namespace quillmere::tools {

// The file a clip saved at `output` creates or replaces: `output` itself,
// or, where `output` is a symbolic link, the file the link leads to (which
// a link to nothing names for a new file); the link itself stays as it
// is. Throws quillmere::Error when the links lead to nothing with a name
// (a loop, "/dev/stdout" to a pipe).
std::filesystem::path output_destination(const std::filesystem::path& output);

// Throws quillmere::Error with the text for the user when `output` is the
// input file itself in any spelling (another case, a ".." step, a link or a
// hard link: the files are compared, not the texts), a device, a folder
// (named, or a path that ends in a separator), or something else that is
// not a file (a pipe), or, on Windows, a file marked read-only, or a path
// whose names Windows refuses (a forbidden character such as '*' or ':', a
// device name) or would change (a trailing dot or space). A link is judged
// by what it leads to, its output_destination, whose folder must exist.
void check_output_target(const std::filesystem::path& input, const std::filesystem::path& output);

}  // namespace quillmere::tools
