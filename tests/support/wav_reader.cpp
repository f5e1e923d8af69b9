#include "wav_reader.h"

#include <string>

#include "test_support.h"

namespace quillmere::test {

namespace {

std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

}  // namespace

std::uint64_t WavFacts::frames() const {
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
    if (size > bytes.size() - body) return std::nullopt;  // runs past the file's end
    if (id == "fmt ") {
      if (size < 16) return std::nullopt;
      facts.format = u16(bytes, body);
      facts.channels = u16(bytes, body + 2);
      facts.sample_rate = u32(bytes, body + 4);
      facts.bits = u16(bytes, body + 14);
      have_format = true;
    } else if (id == "data") {
      if (!have_format) return std::nullopt;
      facts.data_size = size;
      facts.data_offset = body;
      return facts;
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

std::optional<WavFacts> read_wav(const std::filesystem::path& path) {
  return parse_wav(read_file(path));
}

}  // namespace quillmere::test
