#include "cli/plan.h"

#include <algorithm>
#include <array>
#include <map>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "tools/native_path.h"
#include "tools/output_name.h"
#include "tools/text_util.h"

namespace fs = std::filesystem;

namespace quillmere::cli {

namespace {

// What the program itself writes: taken only when named, never from a folder,
// so a second run over a folder does not convert the first run's clips.
constexpr std::string_view kOwnOutputEnd = "hz_mono_pcm16.wav";

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Two spellings of one place compare equal: absolute, normal, and on a
// case-blind system folded.
std::string identity(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  const std::string text = tools::native_path_text(absolute.lexically_normal());
  return platform::kWindows ? tools::fold_case(text) : text;
}

// The inputs an ENTRADA stands for, each with the folder below the ENTRADA
// that holds it (empty for a file named directly).
void expand(const fs::path& entry, bool recursive,
            std::vector<std::pair<fs::path, fs::path>>& found) {
  if (platform::entry_kind(entry) != platform::EntryKind::directory && !fs::is_directory(entry)) {
    found.emplace_back(entry, fs::path());
    return;
  }
  std::vector<fs::path> files;
  std::error_code ec;
  const auto options = fs::directory_options::skip_permission_denied;
  const auto take = [&](const fs::directory_entry& item) {
    std::error_code kind_ec;
    if (!item.is_regular_file(kind_ec)) return;
    const std::string name = platform::path_to_utf8(item.path().filename());
    if (is_audio_file_name(name) && !lower_ascii(name).ends_with(kOwnOutputEnd)) {
      files.push_back(item.path());
    }
  };
  if (recursive) {
    for (fs::recursive_directory_iterator it(entry, options, ec), end; !ec && it != end;
         it.increment(ec)) {
      take(*it);
    }
  } else {
    for (fs::directory_iterator it(entry, options, ec), end; !ec && it != end; it.increment(ec)) {
      take(*it);
    }
  }
  // A stable order, whatever the file system lists first.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    found.emplace_back(file, file.parent_path().lexically_relative(entry));
  }
}

}  // namespace

bool is_audio_file_name(const std::string& file_name) {
  static constexpr std::array<std::string_view, 9> kExtensions = {
      ".mp3", ".wav", ".ogg", ".oga", ".opus", ".flac", ".m4a", ".aac", ".wma"};
  const std::string name = lower_ascii(file_name);
  return std::any_of(kExtensions.begin(), kExtensions.end(), [&](std::string_view extension) {
    return name.size() > extension.size() && name.ends_with(extension);
  });
}

Plan make_plan(const Options& options) {
  std::vector<std::pair<fs::path, fs::path>> found;
  for (const std::string& text : options.inputs) {
    const fs::path entry = platform::path_from_utf8(text);
    if (!platform::path_exists(entry)) throw UsageError("ENTRADA não existe: " + text);
    expand(entry, options.recursive, found);
  }
  Plan plan;
  std::map<std::string, fs::path> inputs_seen;
  std::map<std::string, fs::path> outputs_seen;
  for (const auto& [input, below] : found) {
    const fs::path beside = platform::path_from_utf8(
        tools::default_output_path(platform::path_to_utf8(input), options.sample_rate));
    fs::path output = beside;
    if (options.output_dir) {
      output = *options.output_dir / (options.recursive ? below : fs::path()) / beside.filename();
    }
    const auto same_input = inputs_seen.find(identity(input));
    if (same_input != inputs_seen.end()) {
      plan.refused.push_back({input, "nomeada mais de uma vez"});
      continue;
    }
    inputs_seen.emplace(identity(input), input);
    const auto same_output = outputs_seen.find(identity(output));
    if (same_output != outputs_seen.end()) {
      plan.refused.push_back({input, "gravaria o mesmo arquivo que \"" +
                                         tools::native_path_text(same_output->second) + "\": \"" +
                                         tools::native_path_text(output) + "\""});
      continue;
    }
    outputs_seen.emplace(identity(output), input);
    plan.jobs.push_back({input, output});
  }
  return plan;
}

}  // namespace quillmere::cli
