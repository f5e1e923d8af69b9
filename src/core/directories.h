// The program's three directories: where it looks for its tools, where it
// keeps what it fetches, and where its logs and preview files go.
#pragma once

#include <filesystem>

#include "core/run_context.h"

namespace quillmere::core {

// The folder that holds the running executable, absolute and resolved.
std::filesystem::path _executable_dir(const RunContext& context);

// Where the tools lie inside a folder: `base`/ffmpeg/bin, as the FFmpeg
// archive holds them and as the download installs them.
std::filesystem::path tool_bin_dir(const std::filesystem::path& base);

// The resource directory: the first of the program's own folders searched
// for the tools.
std::filesystem::path _app_dir(const RunContext& context);

// Where the program stores what it fetches beside itself. Not tested for
// being writable.
std::filesystem::path _writable_dir(const RunContext& context);
std::filesystem::path _writable_dir();

// Where the logs and the preview files go: the writable directory, made
// sure to exist, when a file can be created in it and the program is not
// an installed one. Otherwise the user's own folder: "Quillmere" under
// LOCALAPPDATA on Windows, "quillmere" under XDG_STATE_HOME elsewhere,
// else under the home folder ("Quillmere", or ".local/state/quillmere").
// Throws quillmere::Error when that folder cannot be created; a failing
// LOCALAPPDATA or XDG_STATE_HOME folder does not move on to the home
// folder.
std::filesystem::path _log_dir(const RunContext& context);
std::filesystem::path _log_dir();

}  // namespace quillmere::core
