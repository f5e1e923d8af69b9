// A sound pack checked as SvxLink reads it, before it goes on the air: every
// clip read from its own bytes (no ffmpeg), judged by what SvxLink would do
// with it, and, against a pack known to be complete, the clips missing or
// misnamed. Nothing is written. Samples are read in blocks, so that memory
// stays the same whatever the number and the length of the clips.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::tools {

// An erro is what SvxLink refuses, plays only in part, or plays as noise; an
// aviso is what it plays but a listener or an older SvxLink would not take.
enum class Severity { erro, aviso };

struct Finding {
  Severity severity = Severity::erro;
  std::string reason;  // Portuguese, lower case, for "CAMINHO: erro: motivo"
};

// What a file is to the checker, by its name.
enum class ClipKind {
  wav,          // read as WAV
  raw,          // bare 16-bit samples at the format's rate
  gsm,          // GSM 06.10 frames
  other_audio,  // audio SvxLink cannot decode (an .mp3 left in the pack)
  not_clip,     // anything else: not looked at
};

struct ClipName {
  ClipKind kind = ClipKind::not_clip;
  // False for ".WAV" and the like: SvxLink looks only for the lower-case
  // extension, so such a clip is never found.
  bool exact_extension = true;
};

ClipName clip_name(std::string_view file_name);

// The findings for one regular file, read through `file` (a link is read as
// the file it leads to). A file that cannot be read is an erro.
std::vector<Finding> check_clip(const std::filesystem::path& file, ClipName name, int sample_rate);

// When `bytes` (a whole small file) is a symbolic link flattened by a copy
// into a file holding its target's path: that path.
std::optional<std::string> lost_link_target(std::string_view bytes);

// Levenshtein distance in code points between two UTF-8 texts, stopping
// early once it exceeds `limit` (the result is then limit + 1).
std::size_t edit_distance(std::string_view a, std::string_view b, std::size_t limit);

struct PackCheckSummary {
  std::uint64_t files_read = 0;
  std::uint64_t erros = 0;
  std::uint64_t avisos = 0;
  // With a reference: the reference's clips found in the pack, and its total
  // (times the number of folders compared).
  std::uint64_t reference_present = 0;
  std::uint64_t reference_total = 0;
};

// Called once per finding, in the order the pack is walked; the path is the
// target's path joined with the path below it.
using FindingSink = std::function<void(const std::filesystem::path&, const Finding&)>;

// Checks each target (a file, or a folder walked with all its sub-folders;
// a link to a folder is not entered) at `sample_rate`; with `reference`,
// compares each target folder with it. Every target must exist.
PackCheckSummary check_pack(const std::vector<std::filesystem::path>& targets, int sample_rate,
                            const std::optional<std::filesystem::path>& reference,
                            const FindingSink& sink);

}  // namespace quillmere::tools
