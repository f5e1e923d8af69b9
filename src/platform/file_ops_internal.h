// The per-platform halves of file_ops' shared operations.
#pragma once

#include <filesystem>

namespace quillmere::platform {

// Creates `path` new and empty and closes it; false when something is
// already there (never followed or opened). Throws for other failures.
bool create_new_file(const std::filesystem::path& path);

// The same for a file that is to be renamed over `target`, with the
// permissions create_temporary_beside describes.
bool create_new_file_for(const std::filesystem::path& path, const std::filesystem::path& target);

// Creates the folder `dir` (on POSIX readable only by this user) and checks
// that what is there afterwards is a real folder, not a link or junction put
// in its place; false when something is already there (never followed).
// `dir` has no trailing separator. Throws for other failures.
bool create_new_dir(const std::filesystem::path& dir);

// Copies `from` over `to`, keeping the modification and access times. The
// caller has made sure they are not the same file.
void copy_contents_and_times(const std::filesystem::path& from, const std::filesystem::path& to);

// A name beside `target` for a temporary entry that will be renamed over
// it: "." then eight hexadecimal digits then ".tmp", short so that it fits
// wherever `target`'s name fits. Nothing is made; a taken name only costs
// another try.
std::filesystem::path temporary_name_beside(const std::filesystem::path& target);

// `path` without trailing separators ("a/b/" gives "a/b"), so that its last
// component names the entry itself; a root stays as it is.
std::filesystem::path without_trailing_separator(const std::filesystem::path& path);

}  // namespace quillmere::platform
