/*
 * Reads the facts of a WAV file's RIFF chunks and measures level and timing in its samples.
 * parse_wav walks the chunks up to the first data chunk; read_wav, read_clip_level and wav_seconds
 * build on it, using its offsets into the same bytes.
 */
#include "wav_reader.h"

#include <cmath>
#include <limits>
#include <string>

#include "test_support.h"

namespace quillmere::test {

namespace {

std::uint16_t u16(std::string_view b, std::size_t at) {
  // Little-endian: bytes 34 12 give 0x1234.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

}  // namespace

std::uint64_t WavFacts::frames() const {
  // Two 16-bit channels make 4 bytes a frame, so 176400 data bytes are 44100 frames; fewer than 8
  // bits gives 0 frames.
  const std::uint64_t frame_bytes = static_cast<std::uint64_t>(channels) * (bits / 8);
  return frame_bytes == 0 ? 0 : data_size / frame_bytes;
}

std::optional<WavFacts> parse_wav(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    return std::nullopt;
  }
  WavFacts facts;
  bool have_format = false;
  // Each chunk: an id, a size, and that many bytes, padded to an even count.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string_view id = bytes.substr(at, 4);
    const std::size_t size = u32(bytes, at + 4);
    const std::size_t body = at + 8;
    // Comparing against the space left, instead of adding, keeps a huge size from overflowing.
    if (size > bytes.size() - body) return std::nullopt;  // runs past the file's end
    if (id == "fmt ") {
      if (size < 16) return std::nullopt;
      facts.format = u16(bytes, body);
      facts.channels = u16(bytes, body + 2);
      facts.sample_rate = u32(bytes, body + 4);
      // Offset 14 skips the byte rate and block alignment at 8 and 12.
      facts.bits = u16(bytes, body + 14);
      have_format = true;
    } else if (id == "data") {
      // A data chunk before any fmt chunk makes the file unreadable here.
      if (!have_format) return std::nullopt;
      facts.data_size = size;
      facts.data_offset = body;
      return facts;
    }
    // An odd size skips one pad byte, so a 5-byte chunk at 12 moves on to 26.
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

std::optional<WavFacts> read_wav(const std::filesystem::path& path) {
  return parse_wav(read_file(path));
}

std::optional<ClipLevel> read_clip_level(const std::filesystem::path& path) {
  const std::string bytes = read_file(path);
  const std::optional<WavFacts> facts = parse_wav(bytes);
  // Only mono 16-bit PCM is measured.
  if (!facts || facts->format != 1 || facts->bits != 16 || facts->channels != 1 ||
      facts->sample_rate == 0) {
    return std::nullopt;
  }
  // A sample is loud above -45 dBFS, a magnitude of about 184.
  const double loud = 32768.0 * std::pow(10.0, -45.0 / 20.0);
  const std::uint64_t count = facts->frames();
  int peak = 0;
  std::optional<std::uint64_t> first, last;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto sample =
        static_cast<std::int16_t>(u16(bytes, static_cast<std::size_t>(facts->data_offset + 2 * i)));
    const int magnitude = sample < 0 ? -sample : sample;
    if (magnitude > peak) peak = magnitude;
    if (magnitude > loud) {
      if (!first) first = i;
      last = i;
    }
  }
  ClipLevel level;
  const double rate = facts->sample_rate;
  level.sample_rate = facts->sample_rate;
  level.seconds = static_cast<double>(count) / rate;
  level.peak_dbfs =
      peak == 0 ? -std::numeric_limits<double>::infinity() : 20.0 * std::log10(peak / 32768.0);
  if (first) level.first_loud = static_cast<double>(*first) / rate;
  // At 8000 Hz, loud frames 800 to 1599 give first_loud 0.1 and last_loud_end 0.2.
  if (last) level.last_loud_end = static_cast<double>(*last + 1) / rate;
  return level;
}

double wav_seconds(const std::filesystem::path& path) {
  const auto facts = read_wav(path);
  // -1 marks a file that is not a readable WAV.
  if (!facts || facts->sample_rate == 0) return -1;
  return static_cast<double>(facts->frames()) / facts->sample_rate;
}

}  // namespace quillmere::test
