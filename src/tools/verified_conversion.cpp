#include "tools/verified_conversion.h"

#include <algorithm>
#include <string>

#include "clips/shortest_clip.h"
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

// The length a clip completed with silence must have: the cut's, or the
// shortest clip when the cut was shorter.
std::optional<clips::ExpectedLength> completed_length(std::optional<clips::ExpectedLength> expected,
                                                      int sample_rate) {
  if (expected) {
    const double shortest =
        static_cast<double>(clips::shortest_clip_samples(sample_rate)) / sample_rate;
    expected->seconds = std::max(expected->seconds, shortest);
  }
  return expected;
}

}  // namespace

ConvertedClip convert_verified(const Conversion& c) {
  // The file saved is the one a link at the output leads to, and the link
  // stays, unless the link itself is to be replaced.
  const fs::path destination = c.replace_link ? c.output : output_destination(c.output);
  // Beside it, so the last step is a rename within one folder. The
  // exclusive create makes the name ours; the clip is then written into it.
  const fs::path temporary = platform::create_temporary_beside(destination);
  // The decoded floats of a levelled clip, on the same disk as the clip.
  fs::path spill;
  try {
    ConvertedClip done;
    if (c.air.any()) {
      spill = platform::create_temporary_beside(destination);
      done.air = write_levelled_clip(c, c.air, temporary, spill);
      remove_quietly(spill);
      const std::uint64_t samples = done.air->end_sample - done.air->first_sample;
      done.completing_silence = clips::completing_silence(samples, c.sample_rate);
      clips::verify_wav(
          temporary, c.sample_rate,
          clips::ExpectedLength{
              static_cast<double>(samples + done.completing_silence) / c.sample_rate, false});
    } else {
      run_tool({.command = build_ffmpeg_command(c.ffmpeg, c.input, temporary, c.sample_rate,
                                                c.trim_start, c.trim_end),
                .failure = "Falha ao converter.",
                .on_start = c.on_start});
      done.completing_silence = clips::complete_with_silence(temporary, c.sample_rate);
      clips::verify_wav(temporary, c.sample_rate, completed_length(c.expected, c.sample_rate));
    }
    if (c.stopped && c.stopped()) throw Error("Conversão interrompida.");
    platform::replace_file(temporary, destination);
    return done;
  } catch (...) {
    if (!spill.empty()) remove_quietly(spill);
    remove_quietly(temporary);
    throw;
  }
}

}  // namespace quillmere::tools
