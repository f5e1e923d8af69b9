// Raw little-endian samples as ffmpeg writes them to a pipe (16-bit
// integers, 32-bit floats), turned back into samples chunk by chunk: a chunk
// may end in the middle of a sample, whose first bytes wait for the next
// chunk.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <type_traits>

namespace quillmere::clips {

template <class Sample>
class SampleBytes {
  static_assert(sizeof(Sample) == 2 || sizeof(Sample) == 4);
  using Bits = std::conditional_t<sizeof(Sample) == 2, std::uint16_t, std::uint32_t>;
  static constexpr std::size_t kSize = sizeof(Sample);

 public:
  // Calls `take(const Sample* samples, std::size_t count)` for the whole
  // samples of `bytes`, in blocks.
  template <class Take>
  void feed(std::string_view bytes, Take&& take) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    Sample block[4096];
    std::size_t filled = 0;
    const auto put = [&](const unsigned char* at) {
      block[filled++] = decode(at);
      if (filled == std::size(block)) {
        take(static_cast<const Sample*>(block), filled);
        filled = 0;
      }
    };
    std::size_t at = 0;
    if (waiting_ > 0) {
      while (waiting_ < kSize && at < size) pending_[waiting_++] = data[at++];
      if (waiting_ < kSize) return;
      put(pending_);
      waiting_ = 0;
    }
    for (; at + kSize <= size; at += kSize) put(data + at);
    while (at < size) pending_[waiting_++] = data[at++];
    if (filled > 0) take(static_cast<const Sample*>(block), filled);
  }

 private:
  static Sample decode(const unsigned char* at) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < kSize; ++i) bits |= std::uint32_t{at[i]} << (8 * i);
    return std::bit_cast<Sample>(static_cast<Bits>(bits));
  }

  unsigned char pending_[kSize] = {};
  std::size_t waiting_ = 0;
};

}  // namespace quillmere::clips
