// The envelope the window draws of an input: the input decoded once, mono at
// a low rate, and reduced while it streams to a fixed number of low/high
// pairs, in the same small memory whatever the input's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "clips/sample_bytes.h"
#include "tools/tool_run.h"

namespace quillmere::tools {

// Speech and the shape of a clip show well at this rate, and an hour of it
// is still only some 28 MB through the pipe.
inline constexpr int kEnvelopeRate = 4000;
inline constexpr std::size_t kEnvelopeColumns = 2000;

// The lowest and the highest sample of one stretch of the input.
struct EnvelopePeak {
  std::int16_t low = 0;
  std::int16_t high = 0;
  bool operator==(const EnvelopePeak&) const = default;
};

// Reduces a stream of 16-bit samples of unknown length to `columns` pairs.
// It keeps at most twice that many buckets of equal size; when they are
// full, neighbours merge and the bucket size doubles. The columns are made
// from the buckets at the end.
class EnvelopeReducer {
 public:
  explicit EnvelopeReducer(std::size_t columns = kEnvelopeColumns);

  // Little-endian 16-bit samples; a chunk may end in the middle of one.
  void add_bytes(std::string_view bytes);
  void add(const std::int16_t* samples, std::size_t count);

  std::uint64_t samples() const { return count_; }
  // Exactly `columns` pairs spread evenly over the samples seen (one per
  // sample when there were fewer), each the extremes of its stretch.
  std::vector<EnvelopePeak> columns() const;

 private:
  void merge_pairs();

  std::size_t target_;
  std::vector<EnvelopePeak> buckets_;
  std::uint64_t bucket_size_ = 1;
  std::uint64_t in_last_ = 0;  // samples in the last bucket
  std::uint64_t count_ = 0;
  clips::SampleBytes<std::int16_t> bytes_;
};

struct Envelope {
  std::vector<EnvelopePeak> columns;
  double seconds = 0;  // the length the columns cover
};

// Decodes `input` with `ffmpeg` and reduces it. Throws quillmere::Error with
// ffmpeg's message when the decode fails. `on_start` is told of the run, so
// that it can be ended from another thread.
Envelope decode_envelope(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
                         const OnStart& on_start = {});

}  // namespace quillmere::tools
