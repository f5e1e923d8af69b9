// What a WAV file's header says, read with every chunk checked against the
// file's end, for the tests that look at the clips ffmpeg made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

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

}  // namespace quillmere::test
