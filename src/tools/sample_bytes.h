// Raw little-endian 16-bit samples as ffmpeg writes them to a pipe, turned
// back into samples chunk by chunk: a chunk may end in the middle of a
// sample, whose first byte waits for the next chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace quillmere::tools {

class SampleBytes {
 public:
  // Calls `take(const std::int16_t* samples, std::size_t count)` for the
  // whole samples of `bytes`, in blocks.
  template <class Take>
  void feed(std::string_view bytes, Take&& take) {
    std::int16_t block[4096];
    std::size_t filled = 0;
    const auto put = [&](unsigned char low, unsigned char high) {
      block[filled++] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
      if (filled == std::size(block)) {
        take(block, filled);
        filled = 0;
      }
    };
    std::size_t at = 0;
    if (waiting_ && !bytes.empty()) {
      put(first_byte_, static_cast<unsigned char>(bytes[0]));
      waiting_ = false;
      at = 1;
    }
    for (; at + 1 < bytes.size(); at += 2) {
      put(static_cast<unsigned char>(bytes[at]), static_cast<unsigned char>(bytes[at + 1]));
    }
    if (at < bytes.size()) {
      first_byte_ = static_cast<unsigned char>(bytes[at]);
      waiting_ = true;
    }
    if (filled > 0) take(block, filled);
  }

 private:
  bool waiting_ = false;
  unsigned char first_byte_ = 0;
};

}  // namespace quillmere::tools
