// The names of the clips the program writes.
#pragma once

#include <string>
#include <string_view>

#include "tools/native_path.h"

namespace quillmere::tools {

// The output file proposed beside the input. In the input's folder: its
// stem and the name end of the format of that rate ("_16000hz_mono_pcm16.wav"),
// as native path text. The stem drops the last extension, which starts at
// the last dot of the final name unless that dot is its first or last
// letter. Throws quillmere::Error for a path with no final name (a root, a
// bare drive, ".") and for a rate no format writes.
std::string default_output_path(std::string_view input_path, int sample_rate, PathStyle style);
std::string default_output_path(std::string_view input_path, int sample_rate);

// The name a clip keeps in a sound pack, where it is found by its exact
// name: the input's file name (no folder) with its stem as above, letter
// case untouched, and ".wav" ("Hz.ogg" -> "Hz.wav"). Throws
// quillmere::Error for an empty name, "." or "..".
std::string kept_clip_name(std::string_view file_name);

}  // namespace quillmere::tools
