/*
 * Checks folders of clips and, when given a reference pack, compares the clip names found against
 * it. check_pack first gathers the reference's clip keys, then walks each target with one Walk,
 * whose summary counts files, erros and avisos across all targets and whose report hands every
 * finding to the caller's sink as it is found. Walk descends folders and links to folders, keeping
 * a chain of open folders to stop circles, and judges each clip through check_clip. For a
 * directory target compared with a reference, the keys collected on its walk feed compare, which
 * warns of extra clips, proposes a likely name and reports missing ones.
 */
#include "clips/pack_check.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace quillmere::clips {

namespace {

constexpr const char* kLeftTemporary =
    "arquivo temporário de uma conversão interrompida: o clipe que ela gravava pode faltar ou "
    "ser o antigo, e uma cópia do pacote o levaria junto; converta de novo (a nova conversão o "
    "apaga)";

// Only these three kinds go into keys; other_audio and not_clip never do.
bool is_clip_kind(ClipKind kind) {
  return kind == ClipKind::wav || kind == ClipKind::raw || kind == ClipKind::gsm;
}

// The key a clip is compared by: its path below the pack's root, without
// the extension, with "/" between folders.
std::string clip_key(const fs::path& root, const fs::path& file) {
  // Root "/p" and file "/p/pt/hora.wav" give "pt/hora", so hora.wav and hora.gsm share one key.
  fs::path relative = file.lexically_relative(root);
  relative.replace_extension();
  return platform::path_to_utf8(relative.generic_u8string());
}

// The state of one check across all targets; rate, sink and root must be set before target is
// called.
struct Walk {
  int rate = 16000;
  const FindingSink* sink = nullptr;
  PackCheckSummary summary;
  // The clips found below the root being compared, by key, with their
  // paths; none when there is no reference.
  std::map<std::string, fs::path>* keys = nullptr;
  fs::path root;
  // The folders being walked, outermost first: a link to one of them would
  // lead round in a circle.
  std::vector<fs::path> chain;

  // Counts each finding by severity before passing it on, so the summary matches what the sink
  // received.
  void report(const fs::path& path, Finding finding) {
    (finding.severity == Severity::erro ? summary.erros : summary.avisos) += 1;
    (*sink)(path, finding);
  }

  void file(const fs::path& path, ClipName name) {
    summary.files_read += 1;
    for (Finding& finding : check_clip(path, name, rate)) report(path, std::move(finding));
    // Only clips with a lower-case extension go into keys; for a repeated key, emplace keeps the
    // first path.
    if (keys && is_clip_kind(name.kind) && name.exact_extension) {
      keys->emplace(clip_key(root, path), path);
    }
  }

  void folder(const fs::path& dir) {
    // The folder stays on chain while its listing is walked, so links inside it can be checked
    // against it.
    chain.push_back(dir);
    walk_listing(dir);
    chain.pop_back();
  }

  void walk_listing(const fs::path& dir) {
    const platform::FolderListing listing = platform::list_folder(dir);
    // A listing error is reported, but the entries that were listed are still walked.
    if (!listing.unreadable.empty()) {
      report(dir, {Severity::erro, "não foi possível ler a pasta: " + listing.unreadable});
    }
    for (const platform::FolderEntry& item : listing.entries) {
      const ClipName name = clip_name(platform::path_to_utf8(item.path.filename()));
      const bool named_as_clip = name.kind != ClipKind::not_clip;
      if (!item.unreadable.empty()) {
        // An unreadable entry is reported only when named as a clip or missing, and counted as
        // read only when named as a clip; others are skipped silently.
        if (named_as_clip || item.kind == platform::EntryKind::missing) {
          summary.files_read += named_as_clip ? 1 : 0;
          report(item.path, {Severity::erro, "não foi possível ler: " + item.unreadable});
        }
        continue;
      }
      // Tested before any name-based case, so a temporary file is reported even when its name is
      // no clip's; folders are exempt.
      if (item.kind != platform::EntryKind::directory &&
          platform::is_temporary_name(platform::path_to_utf8(item.path.filename()))) {
        // An error, not a remark: SvxLink never plays it, but the run that
        // left it was killed, so the clip it was making is missing or still
        // the old one, and a copy of the pack would carry it along.
        summary.files_read += 1;
        report(item.path, {Severity::erro, kLeftTemporary});
        continue;
      }
      if (item.kind == platform::EntryKind::directory) {
        // A folder named like a clip is an erro yet is still walked, and is not counted as a file
        // read.
        if (named_as_clip) {
          report(item.path, {Severity::erro, "é uma pasta, e não um clipe: o SvxLink não a toca"});
        }
        folder(item.path);
        continue;
      }
      // SvxLink finds clips through a link to a folder as through the
      // folder itself; one that leads back up the walk is not followed.
      if (!named_as_clip && item.kind == platform::EntryKind::link &&
          item.target == platform::EntryKind::directory && !leads_up(item.path)) {
        folder(item.path);
        continue;
      }
      // From here only names that clip_name recognises matter.
      if (!named_as_clip) continue;
      if (item.target == platform::EntryKind::regular_file) {
        file(item.path, name);
      } else if (item.kind == platform::EntryKind::link &&
                 item.target == platform::EntryKind::missing) {
        summary.files_read += 1;
        report(item.path, {Severity::erro, "é um link que não aponta para nenhum arquivo"});
      } else if (item.target == platform::EntryKind::directory) {
        // A link to a folder named as a clip is not followed and not counted as a file read.
        report(item.path, {Severity::erro, "é um link para uma pasta, e não um clipe"});
      } else {
        summary.files_read += 1;
        report(item.path, {Severity::erro, "não é um arquivo comum"});
      }
    }
  }

  // True when the link reaches any folder on chain, as platform::same_file judges.
  bool leads_up(const fs::path& link) const {
    return std::any_of(chain.begin(), chain.end(),
                       [&](const fs::path& dir) { return platform::same_file(link, dir); });
  }

  // One target given to check_pack: a folder is walked, anything else must be a regular file with
  // a clip's extension; unlike entries found inside folders, it is not tested for a temporary
  // name.
  void target(const fs::path& path) {
    const platform::EntryKind kind = platform::followed_kind(path);
    if (kind == platform::EntryKind::directory) {
      folder(path);
      return;
    }
    const ClipName name = clip_name(platform::path_to_utf8(path.filename()));
    if (kind != platform::EntryKind::regular_file) {
      summary.files_read += 1;
      report(path, {Severity::erro, kind == platform::EntryKind::missing
                                        ? "não existe ou não pode ser lido"
                                        : "não é um arquivo comum"});
    } else if (name.kind == ClipKind::not_clip) {
      summary.files_read += 1;
      report(path, {Severity::erro, "não é um clipe: o SvxLink toca só .wav, .raw e .gsm"});
    } else {
      file(path, name);
    }
  }
};

// The clips of a pack known to be complete, by key, with their extensions,
// found below `dir` as the pack's own walk finds them.
void reference_clips(const fs::path& reference, const fs::path& dir, std::vector<fs::path>& chain,
                     std::map<std::string, std::string>& clips, Walk& walk) {
  // Follows every entry whose target is a folder, a link named as a clip included, skipping those
  // already on chain; its findings go through walk so they count in the same summary.
  chain.push_back(dir);
  const platform::FolderListing listing = platform::list_folder(dir);
  if (!listing.unreadable.empty()) {
    walk.report(
        dir, {Severity::erro, "não foi possível ler a pasta da referência: " + listing.unreadable});
  }
  for (const platform::FolderEntry& item : listing.entries) {
    if (item.target == platform::EntryKind::directory) {
      const bool up = std::any_of(chain.begin(), chain.end(), [&](const fs::path& outer) {
        return platform::same_file(item.path, outer);
      });
      if (!up) reference_clips(reference, item.path, chain, clips, walk);
      continue;
    }
    const ClipName name = clip_name(platform::path_to_utf8(item.path.filename()));
    if (is_clip_kind(name.kind) && name.exact_extension &&
        item.target == platform::EntryKind::regular_file) {
      // The extension is kept so the missing report can name the reference's file, such as
      // "pt/hora.wav".
      clips.emplace(clip_key(reference, item.path),
                    platform::path_to_utf8(item.path.extension().u8string()));
    }
  }
  chain.pop_back();
}

// The reference's clip that `key` most likely meant to be, among those the
// pack lacks: one that differs only in letter case, else the nearest within
// two letters.
std::optional<std::string> proposed_name(const std::string& key,
                                         const std::vector<std::string>& missing) {
  // A difference in letter case alone wins over any closer spelling.
  const std::string folded = platform::ascii_lower(key);
  for (const std::string& candidate : missing) {
    if (platform::ascii_lower(candidate) == folded) return candidate;
  }
  std::optional<std::string> best;
  // Starting at 3 admits only distances 0 to 2, since edit_distance returns 3 for anything
  // farther; ties keep the first in missing, which is in key order.
  std::size_t best_distance = 3;
  for (const std::string& candidate : missing) {
    const std::size_t distance = edit_distance(key, candidate, 2);
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

void compare(const fs::path& root, const std::map<std::string, fs::path>& pack,
             const std::map<std::string, std::string>& reference, Walk& walk) {
  std::vector<std::string> missing;
  for (const auto& [key, extension] : reference) {
    walk.summary.reference_total += 1;
    // Keys compare exactly, so a pack's "pt/Hora" does not count for the reference's "pt/hora".
    if (pack.count(key)) {
      walk.summary.reference_present += 1;
    } else {
      missing.push_back(key);
    }
  }
  for (const auto& [key, path] : pack) {
    if (reference.count(key)) continue;
    // A pack key "pt/horas" with "pt/hora" missing gets "pt/hora" proposed.
    std::string reason = "a referência não tem este clipe";
    if (const auto name = proposed_name(key, missing)) {
      reason += "; o nome certo deve ser \"" + *name + "\"";
    }
    walk.report(path, {Severity::aviso, reason});
  }
  for (const std::string& key : missing) {
    // The missing clip is reported at the path it would have below the root, without an extension;
    // the message adds the reference's extension.
    walk.report(root / platform::path_from_utf8(key),
                {Severity::erro, "falta (a referência tem \"" + key + reference.at(key) + "\")"});
  }
}

}  // namespace

std::size_t edit_distance(std::string_view a, std::string_view b, std::size_t limit) {
  // Folds each continuation byte into the previous value so a multi-byte letter counts as one
  // unit: "ç" against "c" is one edit.
  const auto code_points = [](std::string_view text) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if ((byte >> 6) == 2 && !out.empty()) {
        out.back() = out.back() << 6 | (byte & 0x3f);
      } else {
        out.push_back(byte);
      }
    }
    return out;
  };
  const std::vector<std::uint32_t> x = code_points(a);
  const std::vector<std::uint32_t> y = code_points(b);
  const std::size_t length_gap = x.size() > y.size() ? x.size() - y.size() : y.size() - x.size();
  // Lengths differing by more than limit cannot be within it: "a" and "abcd" with limit 2 return 3
  // at once.
  if (length_gap > limit) return limit + 1;
  // One row of the edit-distance table, rewritten in place; diagonal carries the previous row's
  // value from the column before.
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t row_best = row[0];
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
      row_best = std::min(row_best, row[j]);
    }
    // When every value in a row exceeds limit, no later row can fall back within it.
    if (row_best > limit) return limit + 1;
  }
  // Capped so every result over limit reads as limit + 1.
  return std::min(row[y.size()], limit + 1);
}

PackCheckSummary check_pack(const std::vector<fs::path>& targets, int sample_rate,
                            const std::optional<fs::path>& reference, const FindingSink& sink) {
  Walk walk;
  walk.rate = sample_rate;
  walk.sink = &sink;
  std::map<std::string, std::string> reference_keys;
  // The reference is read before any target, so compare has all its keys.
  if (reference) {
    std::vector<fs::path> chain;
    reference_clips(*reference, *reference, chain, reference_keys, walk);
  }
  for (const fs::path& target : targets) {
    // A target that does not resolve to a folder is checked but never compared.
    const bool compared =
        reference && platform::followed_kind(target) == platform::EntryKind::directory;
    // Keys start empty for each target, while walk's summary keeps adding up.
    std::map<std::string, fs::path> keys;
    walk.keys = compared ? &keys : nullptr;
    walk.root = target;
    walk.target(target);
    if (compared) compare(target, keys, reference_keys, walk);
  }
  return walk.summary;
}

}  // namespace quillmere::clips
