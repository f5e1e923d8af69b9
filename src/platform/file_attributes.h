// The marks a file carries beside its contents, as far as the program heeds
// them.
#pragma once

#include <filesystem>

namespace quillmere::platform {

// True for a file that carries Windows' read-only attribute ("attrib +r"),
// which Windows' own programs refuse to replace. POSIX has no such mark (a
// file's mode says who may write into it, not whether its name may be
// replaced): false there.
bool has_read_only_attribute(const std::filesystem::path& path) noexcept;

}  // namespace quillmere::platform
