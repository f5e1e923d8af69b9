// What the program promises of every clip it writes, checked on the file
// itself before the clip replaces anything: the canonical 44-byte header of
// 16-bit PCM mono at the chosen rate, sizes that agree with the file, and
// the length that was asked for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::clips {

inline constexpr std::size_t kWavHeaderBytes = 44;

// The longest MPEG audio frame, 1152 samples at 16 kHz: how far a decoder's
// idea of where the audio ends may differ from the one the probe gave.
inline constexpr double kLengthTolerance = 1152.0 / 16000;

// The length a clip must have: `seconds` within kLengthTolerance. When the
// cut runs to the input's end, the probed duration it came from is an
// estimate for some inputs (an MP3 without a frame index), so a clip that
// ends sooner is the input's true end, not a short write.
struct ExpectedLength {
  double seconds = 0;
  bool may_end_early = false;
};

// What is wrong with a clip whose first bytes are `header` and whose whole
// size is `file_size`, in words for the user; nothing when it is right.
std::optional<std::string> wav_fault(std::string_view header, std::uint64_t file_size,
                                     int sample_rate,
                                     const std::optional<ExpectedLength>& expected);

// What is wrong with `seconds` of audio at `sample_rate` as the length
// `expected` asks for, in words for the user; nothing when it fits or when
// no length is expected.
std::optional<std::string> length_fault(double seconds, int sample_rate,
                                        const std::optional<ExpectedLength>& expected);

// Throws quillmere::Error with the text verify_wav gives a clip of the
// wrong length when length_fault finds one: for audio the program holds
// before it writes the clip.
void verify_length(double seconds, int sample_rate, const std::optional<ExpectedLength>& expected);

// Why a clip that holds no sample at all is refused, whatever the cause: a
// cut that starts at the input's end or past it, or an input with no audio.
extern const char* const kNoSoundMessage;

// Reads the clip's header and size and throws quillmere::Error with the
// text for the user when wav_fault finds something, or kNoSoundMessage when
// the clip is whole but holds no sample: a clip without sound is never a
// result, even when the cut asked for one that short. A clip shorter than
// its player finishes (shortest_clip.h) is refused too.
void verify_wav(const std::filesystem::path& clip, int sample_rate,
                const std::optional<ExpectedLength>& expected);

}  // namespace quillmere::clips
