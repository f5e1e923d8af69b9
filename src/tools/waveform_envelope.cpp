/*
 * Builds the low/high envelope of a decoded input. add folds each sample into the last of at most
 * 2 × target_ equal buckets, merging neighbours and doubling the bucket size whenever all of them
 * are full. columns then spreads the buckets into at most target_ evenly placed pairs.
 * decode_envelope streams ffmpeg's 16-bit output at kEnvelopeRate through add_bytes and takes the
 * length from the sample count.
 */
#include "tools/waveform_envelope.h"

#include <algorithm>
#include <string>

#include "tools/sample_decode.h"

namespace quillmere::tools {

// A request for zero columns becomes one. The reserve covers the most buckets ever held, so
// push_back never reallocates.
EnvelopeReducer::EnvelopeReducer(std::size_t columns) : target_(std::max<std::size_t>(1, columns)) {
  buckets_.reserve(2 * target_);
}

void EnvelopeReducer::merge_pairs() {
  // Every bucket is full here, so the merged ones are too.
  const std::size_t half = buckets_.size() / 2;
  for (std::size_t i = 0; i < half; ++i) {
    const EnvelopePeak& a = buckets_[2 * i];
    const EnvelopePeak& b = buckets_[2 * i + 1];
    buckets_[i] = {std::min(a.low, b.low), std::max(a.high, b.high)};
  }
  buckets_.resize(half);
  bucket_size_ *= 2;
}

void EnvelopeReducer::add(const std::int16_t* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::int16_t s = samples[i];
    if (buckets_.empty() || in_last_ == bucket_size_) {
      // Example with target_ 2: samples 1 to 4 fill four buckets of one each. Sample 5 merges them
      // into {1,2} and {3,4} of two each, then opens {5}.
      if (buckets_.size() == 2 * target_) merge_pairs();
      buckets_.push_back({s, s});
      in_last_ = 1;
      continue;
    }
    EnvelopePeak& last = buckets_.back();
    if (s < last.low) last.low = s;
    if (s > last.high) last.high = s;
    ++in_last_;
  }
  count_ += count;
}

void EnvelopeReducer::add_bytes(std::string_view bytes) {
  // Decoded samples reach add through the callback, so the counts and buckets grow exactly as with
  // direct calls.
  bytes_.feed(bytes,
              [this](const std::int16_t* samples, std::size_t count) { add(samples, count); });
}

std::vector<EnvelopePeak> EnvelopeReducer::columns() const {
  std::vector<EnvelopePeak> out;
  if (count_ == 0) return out;
  // Never more columns than target_, so n and every bucket index fit a size_t.
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(target_, count_));
  out.reserve(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    // Samples [first, end) of the column, and the buckets that hold them.
    const std::uint64_t first = j * count_ / n;
    const std::uint64_t end = (j + 1) * count_ / n;
    const auto from = static_cast<std::size_t>(first / bucket_size_);
    const auto to = static_cast<std::size_t>(
        std::max<std::uint64_t>(from + 1, (end + bucket_size_ - 1) / bucket_size_));
    EnvelopePeak peak = buckets_[from];
    for (std::size_t b = from + 1; b < to && b < buckets_.size(); ++b) {
      peak.low = std::min(peak.low, buckets_[b].low);
      peak.high = std::max(peak.high, buckets_[b].high);
    }
    out.push_back(peak);
  }
  return out;
}

Envelope decode_envelope(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
                         const OnStart& on_start) {
  EnvelopeReducer reducer;
  decode_cut({.ffmpeg = ffmpeg,
              .input = input,
              .rate = kEnvelopeRate,
              .samples = RawSamples::s16,
              .failure = "Falha ao ler o áudio.",
              .on_start = on_start},
             [&](std::string_view bytes) { reducer.add_bytes(bytes); });
  // Seconds follow from the sample count: 8000 samples at 4000 per second give 2.0.
  return {reducer.columns(), static_cast<double>(reducer.samples()) / kEnvelopeRate};
}

}  // namespace quillmere::tools
