/*
 * Works out how many samples a clip needs before SvxLink plays it to its end, and pads a too-short
 * canonical WAV in place with trailing silence. complete_with_silence reads the whole file and
 * checks it with wav_fault, with no expected length. It then asks completing_silence for the
 * missing samples, appends that many zero samples and rewrites the two size fields of the header
 * before writing the file back.
 */
#include "clips/shortest_clip.h"

#include <cmath>
#include <string_view>

#include "clips/formats.h"
#include "clips/wav_check.h"
#include "platform/file_ops.h"

namespace quillmere::clips {

namespace {

// Stores the low 32 bits of value little-endian at byte offset at; the caller must already hold
// four bytes there.
void put_le32(std::string& bytes, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::uint64_t shortest_clip_samples(int sample_rate) {
  const Format* svxlink = format_for_option("svxlink");
  // The limit holds only when the rate equals the rate of the "svxlink" format; a missing format
  // or any other rate gives 0, so completing_silence then asks for nothing.
  return svxlink && svxlink->sample_rate == sample_rate ? kSvxLinkShortestSamples : 0;
}

std::uint64_t completing_silence(std::uint64_t samples, int sample_rate) {
  const std::uint64_t shortest = shortest_clip_samples(sample_rate);
  return samples > 0 && samples < shortest ? shortest - samples : 0;
}

std::uint64_t complete_with_silence(const std::filesystem::path& clip, int sample_rate) {
  std::string bytes;
  {
    platform::InputFile file(clip);
    // Only a clip shorter than the shortest is rewritten, and that is a
    // few kilobytes at most: read whole.
    const std::uint64_t most = kWavHeaderBytes + 2 * shortest_clip_samples(sample_rate);
    // With a limit of 1024 samples, most is 44 + 2048 = 2092 bytes; at a rate with no limit most
    // is 44, so every file returns here untouched.
    if (file.size() <= kWavHeaderBytes || file.size() >= most) return 0;
    bytes.resize(static_cast<std::size_t>(file.size()));
    file.read_at(0, bytes.data(), bytes.size());
  }
  if (wav_fault(bytes, bytes.size(), sample_rate, std::nullopt)) return 0;
  const std::uint64_t silence =
      completing_silence((bytes.size() - kWavHeaderBytes) / 2, sample_rate);
  if (silence == 0) return 0;
  bytes.append(static_cast<std::size_t>(2 * silence), '\0');
  const std::uint64_t data = bytes.size() - kWavHeaderBytes;
  // The RIFF size counts everything after its first 8 bytes (data + 36), and the data size sits at
  // offset 40; for example, 1000 samples plus 24 of silence give data 2048 and RIFF 2084.
  put_le32(bytes, 4, data + 36);
  put_le32(bytes, 40, data);
  platform::OutputFile out(clip);
  out.write(bytes.data(), bytes.size());
  out.close();
  return silence;
}

std::string completed_with_silence_note(int sample_rate) {
  const auto ms =
      std::llround(1000.0 * static_cast<double>(shortest_clip_samples(sample_rate)) / sample_rate);
  return "Completado com silêncio até " + std::to_string(ms) + " ms, o mínimo que o SvxLink toca.";
}

}  // namespace quillmere::clips
