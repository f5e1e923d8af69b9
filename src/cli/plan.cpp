#include "cli/plan.h"

#include <algorithm>
#include <array>
#include <map>
#include <system_error>
#include <utility>

#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "platform/text.h"
#include "tools/formats.h"
#include "tools/native_path.h"
#include "tools/output_name.h"
#include "tools/text_util.h"

namespace fs = std::filesystem;

namespace quillmere::cli {

namespace {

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
// for a file named directly) and which ENTRADA it came from.
struct Found {
  fs::path input;
  fs::path below;
  std::size_t entry = 0;
  bool in_folder = false;  // found in a folder's tree, not named itself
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
    // What the program itself writes is taken only when named, never from a
    // folder, so a second run over a folder does not convert the first
    // run's clips.
    const bool audio = tools::is_audio_file_name(name) &&
                       !platform::ascii_lower(name).ends_with(tools::kOwnClipNameEnd);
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
void expand(const fs::path& entry, std::size_t number, bool recursive, std::vector<Found>& found,
            std::vector<Refusal>& refused) {
  if (platform::followed_kind(entry) != platform::EntryKind::directory) {
    found.push_back({entry, fs::path(), number, false});
    return;
  }
  std::vector<fs::path> files;
  scan(entry, recursive, files, refused);
  // A stable order, whatever the file system lists first.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    found.push_back({file, file.parent_path().lexically_relative(entry), number, true});
  }
}

// A pack is written in a folder of its own: never into the folder it is
// read from or below it, where the next scan would take its clips for
// sources, nor beside a file named as ENTRADA. The folders are judged by
// what they are, not by how they are spelt: through a link, in another
// letter case, or not made yet below one that exists.
void keep_pack_apart(const fs::path& entry, const std::string& text, const fs::path& output_dir) {
  const bool folder = platform::followed_kind(entry) == platform::EntryKind::directory;
  const fs::path source = folder ? entry : platform::make_absolute(entry).parent_path();
  const bool over =
      folder ? platform::is_within(source, output_dir) || platform::lies_within(source, output_dir)
             : identity(source) == identity(output_dir);
  if (over || platform::same_file(source, output_dir)) {
    throw UsageError("--manter-nomes grava o pacote numa pasta só dele: --saida não pode ser " +
                     std::string(folder ? "a pasta da ENTRADA nem ficar dentro dela"
                                        : "a pasta onde está a ENTRADA") +
                     " (\"" + text + "\").");
  }
}

fs::path output_path(const Found& found, const Options& options) {
  if (options.keep_names) {
    const std::string name = tools::kept_clip_name(platform::path_to_utf8(found.input.filename()));
    return *options.output_dir / (options.recursive ? found.below : fs::path()) /
           platform::path_from_utf8(name);
  }
  const fs::path beside = platform::path_from_utf8(
      tools::default_output_path(platform::path_to_utf8(found.input), options.sample_rate));
  if (!options.output_dir) return beside;
  return *options.output_dir / (options.recursive ? found.below : fs::path()) / beside.filename();
}

}  // namespace

Plan make_plan(const Options& options) {
  Plan plan;
  std::vector<Found> found;
  for (std::size_t number = 0; number < options.inputs.size(); ++number) {
    const std::string& text = options.inputs[number];
    const fs::path entry = platform::path_from_utf8(text);
    if (!platform::path_exists(entry)) throw UsageError("ENTRADA não existe: " + text);
    if (options.keep_names) keep_pack_apart(entry, text, *options.output_dir);
    expand(entry, number, options.recursive, found, plan.refused);
  }
  // Kept names are told apart with letter case folded on every system: a
  // pack goes to cards, archives and Windows folders where "Hz.wav" and
  // "hz.wav" are one file, and SvxLink finds a clip by one exact name.
  const auto output_identity = [&](const fs::path& output) {
    return options.keep_names ? tools::fold_case(identity(output)) : identity(output);
  };
  struct Written {
    fs::path input;
    fs::path output;
  };
  std::map<std::string, fs::path> inputs_seen;
  std::map<std::string, Written> outputs_seen;
  // False, with the reason kept, for an input that must not run.
  const auto claim = [&](const fs::path& input, const fs::path& output) {
    if (inputs_seen.contains(identity(input))) {
      plan.refused.push_back({input, "nomeada mais de uma vez"});
      return false;
    }
    inputs_seen.emplace(identity(input), input);
    const auto [first, fresh] =
        outputs_seen.emplace(output_identity(output), Written{input, output});
    if (fresh) return true;
    const Written& earlier = first->second;
    const std::string shown = tools::native_path_text(output);
    if (identity(earlier.output) == identity(output)) {
      plan.refused.push_back({input, "gravaria o mesmo arquivo que \"" +
                                         tools::native_path_text(earlier.input) + "\": \"" + shown +
                                         "\""});
    } else {
      plan.refused.push_back(
          {input, "gravaria \"" + shown + "\", que só difere de \"" +
                      tools::native_path_text(earlier.output) + "\" (de \"" +
                      tools::native_path_text(earlier.input) +
                      "\") em maiúsculas e minúsculas: onde elas não se distinguem, um "
                      "apagaria o outro"});
    }
    return false;
  };

  // With names kept, a link of a folder's tree that leads to a clip of the
  // same tree stands for that clip's job, which is known first.
  std::vector<const Found*> links;
  std::map<std::pair<std::size_t, std::string>, std::size_t> job_of_file;
  for (const Found& item : found) {
    if (options.keep_names && item.in_folder &&
        platform::entry_kind(item.input) == platform::EntryKind::link) {
      links.push_back(&item);
      continue;
    }
    const fs::path output = output_path(item, options);
    if (!claim(item.input, output)) continue;
    if (options.keep_names) {
      if (const auto file = platform::resolved_path(item.input)) {
        job_of_file.emplace(std::make_pair(item.entry, identity(*file)), plan.jobs.size());
      }
    }
    plan.jobs.push_back({item.input, output});
  }
  for (const Found* item : links) {
    const fs::path output = output_path(*item, options);
    if (!claim(item->input, output)) continue;
    const auto file = platform::resolved_path(item->input);
    const auto target =
        file ? job_of_file.find(std::make_pair(item->entry, identity(*file))) : job_of_file.end();
    if (target != job_of_file.end()) {
      plan.links.push_back({item->input, output, target->second});
    } else {
      // It leads out of the tree, or to a file the scan does not take:
      // converted as the file it leads to.
      plan.jobs.push_back({item->input, output});
    }
  }
  return plan;
}

}  // namespace quillmere::cli
