#include "cli/plan.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "clips/formats.h"
#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "platform/text.h"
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
  fs::path normal = absolute.lexically_normal();
  // "p4/" is "p4".
  if (normal.filename().empty() && normal.has_relative_path()) normal = normal.parent_path();
  return tools::path_identity_text(normal);
}

// One input found, with the folder below its ENTRADA that holds it (empty
// for a file named directly) and which ENTRADA it came from.
struct Found {
  fs::path input;
  fs::path below;
  std::size_t entry = 0;
  bool in_folder = false;  // found in a folder's tree, not named itself
};

// A name that starts with a dot is hidden by convention: such entries are
// a system's or another program's (".git", the "._x.mp3" resource files a
// Mac leaves on a shared disk, this program's own temporaries), never the
// user's clips.
bool is_hidden_name(const std::string& name) {
  return name.starts_with(".");
}

std::string audio_file_count_text(std::size_t count) {
  if (count == 0) return "não tem nenhum arquivo de áudio";
  if (count == 1) return "tem 1 arquivo de áudio; use --recursivo para convertê-lo";
  return "tem " + std::to_string(count) + " arquivos de áudio; use --recursivo para convertê-los";
}

// The audio files of a folder and, when recursive, of the folders below it
// and of the folders links lead to (one that leads back up the walk is not
// followed, so a circle ends). Every other entry met is refused or left out
// with its reason: a folder that cannot be listed may hold clips the user
// expects, and nothing is passed over without a word.
struct Scan {
  bool recursive = false;
  std::vector<fs::path>* files = nullptr;
  std::vector<Refusal>* refused = nullptr;
  std::vector<Refusal>* left_out = nullptr;
  // The folders being walked, outermost first.
  std::vector<fs::path> chain;

  void folder(const fs::path& dir) {
    chain.push_back(dir);
    walk_listing(dir);
    chain.pop_back();
  }

  // A folder that is, or holds, one the walk is in: following it would
  // walk the walk's own folders again, and from a link to a parent also
  // whatever lies beside them (the output folder among them).
  bool leads_up(const fs::path& link) const {
    return std::any_of(chain.begin(), chain.end(), [&](const fs::path& dir) {
      return platform::same_file(link, dir) || platform::lies_within(link, dir);
    });
  }

  // How many audio files a recursive scan would take below `dir`.
  std::size_t audio_files_below(const fs::path& dir) const {
    std::vector<fs::path> below;
    std::vector<Refusal> unused_refused, unused_left_out;
    Scan count{true, &below, &unused_refused, &unused_left_out, chain};
    count.folder(dir);
    return below.size();
  }

  void walk_listing(const fs::path& dir) {
    const platform::FolderListing listing = platform::list_folder(dir);
    if (!listing.unreadable.empty()) {
      refused->push_back({dir, "não foi possível ler a pasta: " + listing.unreadable});
    }
    for (const platform::FolderEntry& item : listing.entries) entry(item);
  }

  void entry(const platform::FolderEntry& item) {
    const std::string name = platform::path_to_utf8(item.path.filename());
    const bool audio = clips::is_audio_file_name(name);
    if (is_hidden_name(name)) {
      left_out->push_back({item.path, item.target == platform::EntryKind::directory
                                          ? "pasta oculta (o nome começa com ponto)"
                                          : "arquivo oculto (o nome começa com ponto)"});
      return;
    }
    if (!item.unreadable.empty()) {
      // Unknown, it may be a folder as well as a clip.
      const bool maybe_taken = audio || (recursive && item.kind == platform::EntryKind::missing);
      (maybe_taken ? refused : left_out)
          ->push_back({item.path, "não foi possível ler: " + item.unreadable});
      return;
    }
    if (item.target == platform::EntryKind::directory) {
      if (leads_up(item.path)) {
        // Asked of every folder, not only of what lists as a link: under
        // wine a link made on the host's side lists as a folder.
        left_out->push_back({item.path,
                             "é um link para uma pasta que o contém: não é seguido, para não "
                             "andar em círculo"});
      } else if (!recursive) {
        left_out->push_back({item.path, "subpasta não incluída: " +
                                            audio_file_count_text(audio_files_below(item.path))});
      } else {
        folder(item.path);
      }
      return;
    }
    // What the program itself writes is taken only when named, never from
    // a folder, so a second run over a folder does not convert the first
    // run's clips.
    if (audio && platform::ascii_lower(name).ends_with(clips::kOwnClipNameEnd)) {
      left_out->push_back({item.path, "é um clipe gravado pelo próprio Quillmere"});
      return;
    }
    if (item.target == platform::EntryKind::regular_file) {
      if (audio) {
        files->push_back(item.path);
      } else {
        left_out->push_back({item.path, not_audio_text()});
      }
      return;
    }
    // Never opened: a pipe or a device would hold the run, or feed it
    // something that is no file.
    const std::string why = item.kind == platform::EntryKind::link
                                ? "é um link que não aponta para nenhum arquivo"
                                : "não é um arquivo comum";
    (audio ? refused : left_out)->push_back({item.path, why});
  }

  static std::string not_audio_text() {
    std::string extensions;
    for (const std::string_view extension : clips::kAudioExtensions) {
      extensions += (extensions.empty() ? "" : ", ") + std::string(extension.substr(1));
    }
    return "a extensão não é de áudio (" + extensions +
           "); para convertê-lo mesmo assim, informe o arquivo como ENTRADA";
  }
};

// The inputs an ENTRADA stands for.
void expand(const fs::path& entry, std::size_t number, bool recursive, std::vector<Found>& found,
            Plan& plan) {
  const platform::EntryKind kind = platform::followed_kind(entry);
  if (kind == platform::EntryKind::regular_file) {
    found.push_back({entry, fs::path(), number, false});
    return;
  }
  if (kind != platform::EntryKind::directory) {
    // A pipe or a device named on the command line is never opened either.
    plan.refused.push_back({entry, "não é um arquivo comum"});
    return;
  }
  std::vector<fs::path> files;
  Scan scan{recursive, &files, &plan.refused, &plan.left_out, {}};
  scan.folder(entry);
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

// Where a file would really be written: its folder as the file system
// resolves it (through links, missing parts as they would be made), then
// its name. Two spellings that reach one folder write one file.
std::string written_identity(const fs::path& output) {
  const fs::path folder = platform::make_absolute(output).parent_path();
  std::error_code ec;
  fs::path real = fs::weakly_canonical(folder, ec);
  if (ec) real = folder;
  return identity(real / output.filename());
}

// Keeps the first mention of each path in `list` and none of those in
// `seen`, to which it adds the ones kept.
void keep_first_of_each(std::vector<Refusal>& list, std::set<std::string>& seen) {
  std::vector<Refusal> kept;
  for (Refusal& item : list) {
    if (seen.insert(identity(item.input)).second) kept.push_back(std::move(item));
  }
  list = std::move(kept);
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
    expand(entry, number, options.recursive, found, plan);
  }
  // Kept names are told apart with letter case folded on every system: a
  // pack goes to cards, archives and Windows folders where "Hz.wav" and
  // "hz.wav" are one file, and SvxLink finds a clip by one exact name.
  const auto output_identity = [&](const fs::path& output) {
    return options.keep_names ? tools::fold_case(written_identity(output))
                              : written_identity(output);
  };
  struct Written {
    fs::path input;
    fs::path output;
  };
  std::map<std::string, fs::path> inputs_seen;
  std::map<std::string, Written> outputs_seen;
  // False for an input that must not run: one already taken (named again,
  // or found again in a folder named again), which runs once and is
  // counted once, or one whose output another input writes, refused with
  // the reason.
  const auto claim = [&](const fs::path& input, const fs::path& output) {
    if (inputs_seen.contains(identity(input))) return false;
    inputs_seen.emplace(identity(input), input);
    const auto [first, fresh] =
        outputs_seen.emplace(output_identity(output), Written{input, output});
    if (fresh) return true;
    const Written& earlier = first->second;
    const std::string shown = tools::native_path_text(output);
    if (written_identity(earlier.output) == written_identity(output)) {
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
  // A folder named twice, or named and also met in another's scan, is met
  // twice: each of its entries is named once. An entry taken anywhere (a
  // file or folder named itself) is no entry left out.
  std::set<std::string> named;
  keep_first_of_each(plan.refused, named);
  for (const std::string& text : options.inputs) {
    named.insert(identity(platform::path_from_utf8(text)));
  }
  for (const auto& [key, input] : inputs_seen) named.insert(key);
  keep_first_of_each(plan.left_out, named);
  return plan;
}

}  // namespace quillmere::cli
