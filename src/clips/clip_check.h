// One clip judged by what SvxLink would do with it, read from its own bytes
// (no ffmpeg) in blocks, so that memory stays the same whatever its length.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::clips {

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

}  // namespace quillmere::clips
