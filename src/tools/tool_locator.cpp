/*
 * Builds an ordered list of places where a tool may be: the executable search's hit first, then
 * fixed folders under the resource directory, the executable's folder and its support folder.
 * Places that spell the same path differently are dropped by path_identity_text. find_tool takes
 * the first candidate that is a regular file, and ffprobe_for prefers a file beside the chosen
 * ffmpeg. Every call searches again.
 */
#include "tools/tool_locator.h"

#include <set>
#include <system_error>

#include "core/directories.h"
#include "platform/exe_search.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "tools/native_path.h"
#include "tools/text_util.h"

namespace fs = std::filesystem;

namespace quillmere::tools {

namespace {

// The name the executable search looks for: without a trailing ".exe" in
// any case, the rest kept as written.
std::string search_name(const std::string& tool_filename) {
  const size_t n = tool_filename.size();
  // Only the last four characters are folded, so "FFMPEG.EXE" gives "FFMPEG".
  if (n >= 4 && fold_case(tool_filename.substr(n - 4)) == ".exe") {
    return tool_filename.substr(0, n - 4);
  }
  return tool_filename;
}

bool is_file_or_link_to_one(const fs::path& path) {
  std::error_code ec;
  // Any error, such as a missing path or denied access, yields false through ec instead of
  // throwing.
  return fs::is_regular_file(path, ec);  // follows links
}

}  // namespace

std::string tool_file_name(const std::string& stem) {
  return stem + platform::kExecutableSuffix;
}

std::vector<ToolDialogFilter> tool_dialog_filters(const std::string& stem) {
  const std::string name = tool_file_name(stem);
  // The tool's exact name serves as both the label and the only pattern.
  std::vector<ToolDialogFilter> filters = {{name, name}};
  if (platform::kWindows) {
    filters.push_back({"Executáveis", std::string("*") + platform::kExecutableSuffix});
    filters.push_back({"Todos os arquivos", "*.*"});
  } else {
    filters.push_back({"Todos os arquivos", "*"});
  }
  return filters;
}

std::vector<fs::path> _candidate_tool_paths(const std::string& tool_filename,
                                            const fs::path& app_dir, const fs::path& exe_dir) {
  std::vector<fs::path> built;
  if (auto hit = platform::find_on_path(search_name(tool_filename))) {
    built.push_back(platform::path_from_utf8(*hit));
  }
  const fs::path tool = platform::path_from_utf8(tool_filename);
  // This gives three places for each base, nine in all. When exe_dir equals app_dir, the second
  // base's three places repeat the first's and are dropped below.
  for (const fs::path& base : {app_dir, exe_dir, exe_dir / core::kSupportFolderName}) {
    built.push_back(base / tool);
    built.push_back(core::tool_bin_dir(base) / tool);
    built.push_back(core::tool_bin_dir(base / "vendor") / tool);
  }
  std::vector<fs::path> candidates;
  std::set<std::string> seen;
  // The set of identity texts keeps the first spelling of each place and the order of built.
  for (auto& path : built) {
    if (seen.insert(path_identity_text(path)).second) candidates.push_back(path);
  }
  return candidates;
}

std::vector<fs::path> _candidate_tool_paths(const std::string& tool_filename) {
  const core::RunContext context = core::current_run_context();
  const fs::path app_dir = core::_app_dir(context);
  // Outside a packaged run, the executable's folder is taken to be the resource directory.
  const fs::path exe_dir = context.packaged ? core::_executable_dir(context) : app_dir;
  return _candidate_tool_paths(tool_filename, app_dir, exe_dir);
}

namespace {

std::optional<fs::path> first_regular_file(const std::vector<fs::path>& candidates) {
  for (const auto& candidate : candidates) {
    if (is_file_or_link_to_one(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> find_tool(const std::string& tool_filename) {
  return first_regular_file(_candidate_tool_paths(tool_filename));
}

std::optional<fs::path> find_tool(const std::string& tool_filename, const fs::path& app_dir,
                                  const fs::path& exe_dir) {
  return first_regular_file(_candidate_tool_paths(tool_filename, app_dir, exe_dir));
}

std::optional<fs::path> find_ffmpeg() {
  return find_tool(tool_file_name("ffmpeg"));
}
std::optional<fs::path> find_ffprobe() {
  return find_tool(tool_file_name("ffprobe"));
}

std::optional<fs::path> ffprobe_for(const fs::path& ffmpeg, const std::string& ffprobe_name) {
  const fs::path beside = ffmpeg.parent_path() / platform::path_from_utf8(ffprobe_name);
  // path_exists is used here rather than the regular-file check, so anything existing at that name
  // beside ffmpeg is returned.
  if (platform::path_exists(beside)) return beside;
  return find_ffprobe();
}

}  // namespace quillmere::tools
