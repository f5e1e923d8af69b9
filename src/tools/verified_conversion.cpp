#include "tools/verified_conversion.h"

#include <string>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/process.h"
#include "tools/ffmpeg_command.h"
#include "tools/output_target.h"
#include "tools/text_util.h"

namespace quillmere::tools {

namespace fs = std::filesystem;

void convert_verified(const Conversion& c) {
  // The file saved is the one a link at the output leads to; the link stays.
  const fs::path destination = output_destination(c.output);
  // Beside it, so the last step is a rename within one folder. The
  // exclusive create makes the name ours; ffmpeg then writes into it.
  const fs::path temporary = platform::create_temporary_beside(destination);
  try {
    const auto child = platform::ChildProcess::start(build_ffmpeg_command(
        c.ffmpeg, c.input, temporary, c.sample_rate, c.trim_start, c.trim_end, c.gain_db));
    if (c.on_start) c.on_start(child);
    const platform::ProcessResult result = child->wait();
    const std::string message(trim_white_space(result.err));
    if (!message.empty()) throw Error(message);
    if (result.exit_code != 0) throw Error("Falha ao converter.");
    verify_wav(temporary, c.sample_rate, c.expected);
    platform::replace_file(temporary, destination);
  } catch (...) {
    try {
      platform::remove_file_if_exists(temporary);
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
}

}  // namespace quillmere::tools
