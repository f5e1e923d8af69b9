// The clip with the options for the air, from one decode of the cut: ffmpeg
// decodes it once, at the format's rate by the conversion's own steps, to
// 32-bit floats in a file beside the clip (the spill); the program measures
// them there, then writes the 16-bit clip itself from the same file, the
// gain applied and the silence at the ends left out. Memory stays the same
// whatever the cut's length; the spill takes four bytes a sample on disk
// while it lasts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/air_level.h"
#include "tools/verified_conversion.h"

namespace quillmere::tools {

// A float sample (full scale at 1) as a 16-bit one, as ffmpeg turns floats
// into 16-bit integers: times 32768, rounded to the nearest with ties to
// even, clipped to the 16-bit range. A sample that is no number is silence.
std::int16_t pcm16_sample(float sample);

// The canonical 44-byte header of 16-bit PCM mono at `rate` before
// `data_bytes` of samples, as the conversion's ffmpeg run writes it.
std::string canonical_wav_header(int rate, std::uint32_t data_bytes);

// Decodes the cut that `conversion` asks for (its ffmpeg, input, rate and
// trim points; `on_start` told of the run), measures it, and writes the
// clip that `options` ask for into `clip` (completed with silence when it is
// too short for SvxLink, shortest_clip.h), the decoded floats kept in
// `spill` meanwhile. Both files are emptied first and left for the caller to
// remove or rename. Returns the cut and gain applied. Throws
// quillmere::Error: ffmpeg's message or "Falha ao converter." when the
// decode fails, air_cut's text for a silent cut, a file's failure.
AirCut write_levelled_clip(const Conversion& conversion, const AirOptions& options,
                           const std::filesystem::path& clip, const std::filesystem::path& spill);

}  // namespace quillmere::tools
