#include "cli/plan.h"

#include <algorithm>
#include <array>
#include <map>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "platform/text.h"
#include "tools/native_path.h"
#include "tools/output_name.h"
#include "tools/text_util.h"

namespace fs = std::filesystem;

namespace quillmere::cli {

namespace {

// What the program itself writes: taken only when named, never from a folder,
// so a second run over a folder does not convert the first run's clips.
constexpr std::string_view kOwnOutputEnd = "hz_mono_pcm16.wav";

// Two spellings of one place compare equal: absolute, normal, and on a
// case-blind system folded.
std::string identity(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  const std::string text = tools::native_path_text(absolute.lexically_normal());
  return platform::kWindows ? tools::fold_case(text) : text;
}

// One input found, with the folder below its ENTRADA that holds it (empty
// for a file named directly).
struct Found {
  fs::path input;
  fs::path below;
};

// The audio files of `folder` and, when recursive, of the folders below it
// (a link to a folder is not entered). What cannot be read is refused with
// its reason rather than passed over: a folder that cannot be listed may
// hold clips the user expects.
void scan(const fs::path& folder, bool recursive, std::vector<fs::path>& files,
          std::vector<Refusal>& refused) {
  const platform::FolderListing listing = platform::list_folder(folder);
  if (!listing.unreadable.empty()) {
    refused.push_back({folder, "não foi possível ler a pasta: " + listing.unreadable});
  }
  for (const platform::FolderEntry& item : listing.entries) {
    if (item.kind == platform::EntryKind::directory) {
      if (recursive) scan(item.path, recursive, files, refused);
      continue;
    }
    const std::string name = platform::path_to_utf8(item.path.filename());
    const bool audio =
        is_audio_file_name(name) && !platform::ascii_lower(name).ends_with(kOwnOutputEnd);
    if (!item.unreadable.empty()) {
      // Unknown, it may be a folder as well as a clip.
      if (audio || (recursive && item.kind == platform::EntryKind::missing)) {
        refused.push_back({item.path, "não foi possível ler: " + item.unreadable});
      }
    } else if (audio && item.target == platform::EntryKind::regular_file) {
      files.push_back(item.path);
    } else if (audio && item.kind == platform::EntryKind::link &&
               item.target == platform::EntryKind::missing) {
      refused.push_back({item.path, "é um link que não aponta para nenhum arquivo"});
    }
  }
}

// The inputs an ENTRADA stands for.
void expand(const fs::path& entry, bool recursive, std::vector<Found>& found,
            std::vector<Refusal>& refused) {
  if (platform::followed_kind(entry) != platform::EntryKind::directory) {
    found.push_back({entry, fs::path()});
    return;
  }
  std::vector<fs::path> files;
  scan(entry, recursive, files, refused);
  // A stable order, whatever the file system lists first.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    found.push_back({file, file.parent_path().lexically_relative(entry)});
  }
}

}  // namespace

bool is_audio_file_name(const std::string& file_name) {
  static constexpr std::array<std::string_view, 9> kExtensions = {
      ".mp3", ".wav", ".ogg", ".oga", ".opus", ".flac", ".m4a", ".aac", ".wma"};
  const std::string name = platform::ascii_lower(file_name);
  return std::any_of(kExtensions.begin(), kExtensions.end(), [&](std::string_view extension) {
    return name.size() > extension.size() && name.ends_with(extension);
  });
}

Plan make_plan(const Options& options) {
  Plan plan;
  std::vector<Found> found;
  for (const std::string& text : options.inputs) {
    const fs::path entry = platform::path_from_utf8(text);
    if (!platform::path_exists(entry)) throw UsageError("ENTRADA não existe: " + text);
    expand(entry, options.recursive, found, plan.refused);
  }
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
