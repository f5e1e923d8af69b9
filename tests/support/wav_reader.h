// What a WAV file's header says, read with every chunk checked against the
// file's end, for the tests that look at the clips ffmpeg made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quillmere::test {

struct WavFacts {
  std::uint16_t format = 0;  // 1: PCM
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t bits = 0;
  std::uint64_t data_size = 0;    // the data chunk's bytes, all of them in the file
  std::uint64_t data_offset = 0;  // where they start: 44 in the canonical header

  // Whole frames in the data: samples of every channel.
  std::uint64_t frames() const;
};

// The facts of a RIFF/WAVE file whose chunks all lie within it and whose
// "fmt " chunk (16 bytes at least) comes before its "data" chunk; nothing
// for anything else. Chunks after the data chunk are not looked at.
std::optional<WavFacts> parse_wav(std::string_view bytes);
std::optional<WavFacts> read_wav(const std::filesystem::path& path);

// The length of the WAV file at `path` in seconds, as its header and data
// say; -1 for a file read_wav finds nothing in.
double wav_seconds(const std::filesystem::path& path);

// What a 16-bit PCM clip holds, worked out here from its samples: its
// length, its peak (magnitude over 32768, in dBFS) and where its sound lies,
// a sample counting as sound above -45 dBFS.
struct ClipLevel {
  std::uint32_t sample_rate = 0;
  double seconds = 0;
  double peak_dbfs = 0;                 // -inf for digital silence
  std::optional<double> first_loud;     // seconds: the first sample above
  std::optional<double> last_loud_end;  // and the end of the last one
};
// Nothing for a file that is not 16-bit PCM with one channel.
std::optional<ClipLevel> read_clip_level(const std::filesystem::path& path);

}  // namespace quillmere::test
