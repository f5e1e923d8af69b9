// The program's three directories: where it looks for its tools, where it
// keeps what it fetches, and where its logs and preview files go.
#pragma once

#include <filesystem>

#include "core/run_context.h"

namespace quillmere::core {

// The folder that holds the running executable, absolute and resolved.
std::filesystem::path _executable_dir(const RunContext& context);

// The resource directory: the first of the program's own folders searched
// for the tools.
std::filesystem::path _app_dir(const RunContext& context);

// Where the program stores what it fetches beside itself. Not tested for
// being writable.
std::filesystem::path _writable_dir(const RunContext& context);
std::filesystem::path _writable_dir();

// The writable directory made sure to exist, else "Quillmere" under
// LOCALAPPDATA, else under the home folder. Throws quillmere::Error when the
// fallback cannot be created; a failing LOCALAPPDATA fallback does not move
// on to the home folder.
std::filesystem::path _log_dir(const RunContext& context);
std::filesystem::path _log_dir();

}  // namespace quillmere::core
