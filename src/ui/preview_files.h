// The preview's files in the log folder carry the id of the process that
// made them, so that a later start tells the stale ones (left by a run that
// could not tidy up: a crash, a killed process) from those of another window
// still open, and removes only the stale.
#pragma once

#include <filesystem>
#include <string>

namespace quillmere::ui {

// "previa_<process id>_": how this process's preview files and render
// folders begin; a random tag and ".wav" or ".tmp" follow.
std::string preview_name_prefix();

// Removes from `log_dir` the preview files ("previa_<id>_<tag>.wav") and
// render folders ("previa_<id>_<tag>.tmp") whose process no longer exists,
// and those named without an id, which only earlier versions made. Nothing
// else is touched: another name, a file where a folder belongs (or the other
// way round), a link. Every failure is ignored.
void sweep_stale_previews(const std::filesystem::path& log_dir) noexcept;

}  // namespace quillmere::ui
