// Whether a process is there, by its id: how the window tells the files it
// left in an earlier run from those of a window still open.
#pragma once

namespace quillmere::platform {

// This process's id, as the system's process list shows it.
long current_process_id() noexcept;

// Whether a process with this id exists now, whoever started it. One that
// cannot be looked at (another user's) counts as existing; an id that the
// system has since given to another process does too.
bool process_exists(long pid) noexcept;

}  // namespace quillmere::platform
