#include "clips/level_meter.h"

#include <cmath>
#include <limits>

namespace quillmere::clips {

namespace {

// A sample is loud when its magnitude is above this: -45 dBFS of full scale.
const float kLoudMagnitude = static_cast<float>(std::pow(10.0, kSilenceDbfs / 20.0));

}  // namespace

void LevelMeter::add(const float* samples, std::size_t count) {
  constexpr float kHuge = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < count; ++i) {
    const float magnitude = std::fabs(samples[i]);
    // Written so that NaN fails it too: no such sample sets the gain.
    if (!(magnitude <= kHuge)) continue;
    if (magnitude > peak_) peak_ = magnitude;
    if (magnitude > kLoudMagnitude) {
      if (!first_loud_) first_loud_ = count_ + i;
      last_loud_ = count_ + i;
    }
  }
  count_ += count;
}

void LevelMeter::add_bytes(std::string_view bytes) {
  bytes_.feed(bytes, [this](const float* samples, std::size_t count) { add(samples, count); });
}

}  // namespace quillmere::clips
