// What the packaged build does before anything else: leave a start-up
// record, then make sure the portable folder is complete.
#pragma once

#include <ctime>
#include <string>

#include "core/run_context.h"
#include "platform/platform_facts.h"

namespace quillmere::app {

using core::RunContext;

// The key naming the resource directory on the record's last line.
inline constexpr const char* kResourceDirKey = "resources";

// The record's five lines, each ended by the platform's line ending.
std::string _startup_record(const RunContext& context, std::time_t now, const std::string& cwd);

// Appends one record to "startup.log" in the log directory. Never fails.
void _write_startup_marker(const RunContext& context) noexcept;

// The four lines shown when "_internal" is missing.
extern const char* const kLayoutBoxText;

// True when an entry named "_internal" lies beside the executable, or the
// reported resource directory exists as a folder; always in a development run.
bool _portable_layout_complete(const RunContext& context) noexcept;

// Returns when the layout is complete; otherwise shows the layout box and
// ends the process with status 2.
void _ensure_portable_layout(const RunContext& context);

// The native error box; never fails.
void _show_fatal_error(const std::string& title, const std::string& message) noexcept;

// The platform's line ending, as text files of the program use it.
inline constexpr const char* kLineEnd = platform::kLineEnd;

}  // namespace quillmere::app
