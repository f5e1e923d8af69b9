// The shortest clip SvxLink's daemon plays to its end. It keys its
// transmitter for a clip of fewer than 1024 samples (64 ms at 16000 Hz) and
// never lets it go: nothing is heard, and the transmitter stays on the air
// until the daemon is stopped. The same holds for a WAV, a raw and a GSM
// clip (a GSM frame is 160 samples: six frames are too few, seven enough);
// a clip of 1024 samples or more plays whole and ends.
//
// So a clip for SvxLink is never written shorter: a cut with fewer samples
// is completed with silence after its end, and the pack checker calls such
// a clip an erro. Other formats are not played by that daemon and keep
// their length.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillmere::clips {

inline constexpr std::uint64_t kSvxLinkShortestSamples = 1024;

// The fewest samples a clip at `sample_rate` may hold so that its player
// finishes it: kSvxLinkShortestSamples at SvxLink's rate, 0 (no limit)
// at any other.
std::uint64_t shortest_clip_samples(int sample_rate);

// The silence, in samples, that completes a clip of `samples` to
// shortest_clip_samples; 0 when it is long enough, and for a clip with no
// sample at all, which is no clip and is refused as such.
std::uint64_t completing_silence(std::uint64_t samples, int sample_rate);

// Completes the clip at `clip`, a canonical 44-byte-header WAV at
// `sample_rate`, with the silence completing_silence asks for, its header's
// sizes grown to match; a file that is no such clip is left for the check
// to refuse. Returns the samples of silence added. Throws quillmere::Error
// when the file cannot be read or written.
std::uint64_t complete_with_silence(const std::filesystem::path& clip, int sample_rate);

// What the program says of a clip so completed, one sentence: "Completado
// com silêncio até 64 ms, o mínimo que o SvxLink toca."
std::string completed_with_silence_note(int sample_rate);

}  // namespace quillmere::clips
