// The output file proposed beside the input.
#pragma once

#include <string>
#include <string_view>

#include "tools/native_path.h"

namespace quillmere::tools {

// In the input's folder: its stem, "_", the rate and "hz_mono_pcm16.wav", as
// native path text. The stem drops the last extension, which starts at the
// last dot of the final name unless that dot is its first or last letter.
// Throws quillmere::Error for a path with no final name (a root, a bare
// drive, ".").
std::string default_output_path(std::string_view input_path, int sample_rate, PathStyle style);
std::string default_output_path(std::string_view input_path, int sample_rate);

}  // namespace quillmere::tools
