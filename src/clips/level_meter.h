// The level of a stream of samples: its peak and where its sound starts
// and ends, measured in constant memory. What judges a clip and what cuts
// one for the air both read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "clips/sample_bytes.h"

namespace quillmere::clips {

// Below this a sample is silence.
inline constexpr double kSilenceDbfs = -45.0;

// Peak and loud bounds of a stream of 32-bit float samples (full scale
// at 1), in constant memory.
class LevelMeter {
 public:
  // Little-endian 32-bit floats; a chunk may end in the middle of one.
  void add_bytes(std::string_view bytes);
  void add(const float* samples, std::size_t count);

  // The largest magnitude seen, as a share of full scale: above 1 for a
  // peak past it. Samples that are no finite number are left out.
  double peak() const { return peak_; }
  std::uint64_t samples() const { return count_; }
  // The first and the last sample above kSilenceDbfs; none when every
  // sample is at or below it.
  std::optional<std::uint64_t> first_loud() const { return first_loud_; }
  std::optional<std::uint64_t> last_loud() const { return last_loud_; }

 private:
  float peak_ = 0;
  std::uint64_t count_ = 0;
  std::optional<std::uint64_t> first_loud_, last_loud_;
  SampleBytes<float> bytes_;
};

}  // namespace quillmere::clips
