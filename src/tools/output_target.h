// Where a clip may be written: never over its own input, never onto a
// device or a folder. Checked before anything runs.
#pragma once

#include <filesystem>
#include <string_view>

namespace quillmere::tools {

// True for a file name that Windows takes as a device whatever its
// extension or letter case: CON, PRN, AUX, NUL, COM0-9, LPT0-9 (with the
// superscript digits 1-3 too), CONIN$ and CONOUT$, before the first dot,
// trailing spaces and dots ignored ("nul.wav", "Com1 .txt").
bool is_reserved_device_name(std::string_view file_name);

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
// not a file (a pipe). A link is judged by what it leads to, its
// output_destination, whose folder must exist.
void check_output_target(const std::filesystem::path& input, const std::filesystem::path& output);

}  // namespace quillmere::tools
