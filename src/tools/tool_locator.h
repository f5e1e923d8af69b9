// Finding ffmpeg and ffprobe: the executable search first, then fixed places
// in and beside the program's own folders. Nothing is cached, so a tool
// installed or removed since the last call is seen as it now is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::tools {

// "ffmpeg.exe" on Windows, "ffmpeg" elsewhere: the file name of a tool.
std::string tool_file_name(const std::string& stem);

// One choice of the file dialog that picks a tool: its label and its
// blank-separated patterns.
struct ToolDialogFilter {
  std::string name;
  std::string patterns;
};

// The file dialog's choices for picking a tool, the tool's own file name
// first; on Windows then every program ("*.exe"); last every file, as the
// system writes that: "*.*" on Windows, "*" elsewhere, where "*.*" would hide
// a program, whose name has no dot.
std::vector<ToolDialogFilter> tool_dialog_filters(const std::string& stem);

// The ordered candidates for a tool: the executable search's hit, then for
// each base (the resource directory, the executable's folder, and its
// "_internal") the tool directly, in "ffmpeg/bin" and in
// "vendor/ffmpeg/bin"; a second spelling of one place (path_identity_text)
// dropped.
std::vector<std::filesystem::path> _candidate_tool_paths(const std::string& tool_filename,
                                                         const std::filesystem::path& app_dir,
                                                         const std::filesystem::path& exe_dir);
std::vector<std::filesystem::path> _candidate_tool_paths(const std::string& tool_filename);

// The first candidate that is a regular file (a link to one counts, a
// folder does not), or none.
std::optional<std::filesystem::path> find_tool(const std::string& tool_filename);
std::optional<std::filesystem::path> find_tool(const std::string& tool_filename,
                                               const std::filesystem::path& app_dir,
                                               const std::filesystem::path& exe_dir);
std::optional<std::filesystem::path> find_ffmpeg();
std::optional<std::filesystem::path> find_ffprobe();

// The ffprobe to use with `ffmpeg`: one named `ffprobe_name` beside it
// belongs with it and wins; else find_ffprobe's, or none.
std::optional<std::filesystem::path> ffprobe_for(
    const std::filesystem::path& ffmpeg,
    const std::string& ffprobe_name = tool_file_name("ffprobe"));

}  // namespace quillmere::tools
