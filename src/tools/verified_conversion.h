// A conversion that never opens its target for writing: ffmpeg writes a
// temporary clip beside it, the clip is checked, and only then renamed over
// the target in one step. A failure leaves an earlier file of that name as
// it was and removes the temporary clip. The clip is readable as the file
// it replaces was, or as any new file is; a link at the output names the
// file it leads to, which the clip creates or replaces, and stays a link.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/process.h"

#include "tools/wav_check.h"

namespace quillmere::tools {

struct Conversion {
  std::filesystem::path ffmpeg;
  std::filesystem::path input;
  std::filesystem::path output;
  int sample_rate = 0;
  // Both or neither.
  std::optional<double> trim_start;
  std::optional<double> trim_end;
  // A level change, in decibels.
  std::optional<double> gain_db;
  // The length the clip must have; none when the input's length is unknown.
  std::optional<ExpectedLength> expected;
  // Told of the ffmpeg run once it has started, so that another thread can
  // end it (the run then fails, and its temporary clip goes).
  std::function<void(const std::shared_ptr<platform::ChildProcess>&)> on_start;
};

// Runs the conversion hidden and waits for it. Throws quillmere::Error with
// the text for the user: ffmpeg's own message (on any exit status: run
// with "-loglevel error", a message means something went wrong, such as a
// full disk), "Falha ao converter." when a failed run said nothing, or what
// the check of the clip found. The output's folder must exist.
void convert_verified(const Conversion& conversion);

}  // namespace quillmere::tools
