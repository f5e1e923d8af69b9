// Looks a bare command name up the way the platform's shell would.
#pragma once

#include <optional>
#include <string>

namespace quillmere::platform {

// Every folder of PATH in order; on Windows, inside each folder, the name
// with each extension of PATHEXT in turn. The first existing entry that is
// not a folder wins (on POSIX it must also be executable). The result is the
// folder joined with the name as the search formed it. The current folder is
// not searched unless PATH names it.
std::optional<std::string> find_on_path(const std::string& search_name);

}  // namespace quillmere::platform
