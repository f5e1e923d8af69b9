// The per-platform halves of file_ops' shared operations.
#pragma once

#include <filesystem>

namespace quillmere::platform {

// Creates `path` new and empty and closes it; false when something is
// already there (never followed or opened). Throws for other failures.
bool create_new_file(const std::filesystem::path& path);

// Renames `from` over `to`, replacing it in one step.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quillmere::platform
