#include "tools/verified_conversion.h"

#include <string>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "tools/ffmpeg_command.h"
#include "tools/levelled_clip.h"
#include "tools/output_target.h"

namespace quillmere::tools {

namespace fs = std::filesystem;

namespace {

void remove_quietly(const fs::path& file) {
  try {
    platform::remove_file_if_exists(file);
  } catch (...) {
    // The first failure is the one to report.
  }
}

}  // namespace

std::optional<AirCut> convert_verified(const Conversion& c) {
  // The file saved is the one a link at the output leads to, and the link
  // stays, unless the link itself is to be replaced.
  const fs::path destination = c.replace_link ? c.output : output_destination(c.output);
  // Beside it, so the last step is a rename within one folder. The
  // exclusive create makes the name ours; the clip is then written into it.
  const fs::path temporary = platform::create_temporary_beside(destination);
  // The decoded floats of a levelled clip, on the same disk as the clip.
  fs::path spill;
  try {
    std::optional<AirCut> cut;
    if (c.air.any()) {
      spill = platform::create_temporary_beside(destination);
      cut = write_levelled_clip(c, c.air, temporary, spill);
      remove_quietly(spill);
      verify_wav(temporary, c.sample_rate,
                 ExpectedLength{static_cast<double>(cut->end_sample - cut->first_sample) /
                                    c.sample_rate,
                                false});
    } else {
      run_tool({.command = build_ffmpeg_command(c.ffmpeg, c.input, temporary, c.sample_rate,
                                                c.trim_start, c.trim_end),
                .failure = "Falha ao converter.",
                .on_start = c.on_start});
      verify_wav(temporary, c.sample_rate, c.expected);
    }
    platform::replace_file(temporary, destination);
    return cut;
  } catch (...) {
    if (!spill.empty()) remove_quietly(spill);
    remove_quietly(temporary);
    throw;
  }
}

}  // namespace quillmere::tools
