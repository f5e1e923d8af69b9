#include "tools/levelled_clip.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "clips/sample_bytes.h"
#include "clips/shortest_clip.h"
#include "clips/wav_check.h"
#include "platform/error.h"
#include "platform/file_ops.h"
#include "tools/ffmpeg_command.h"
#include "tools/tool_run.h"

namespace quillmere::tools {

namespace {

// The decoded floats are read, and the clip written, in blocks of this many
// samples.
constexpr std::size_t kBlockSamples = 65536;

void put_le16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void put_le32(std::string& out, std::uint32_t value) {
  put_le16(out, value & 0xFFFF);
  put_le16(out, value >> 16);
}

// Feeds samples [first, end) of the decoded floats in `spill` to `take`,
// block by block.
template <class Take>
void read_floats(platform::InputFile& spill, std::uint64_t first, std::uint64_t end, Take&& take) {
  std::string raw(kBlockSamples * sizeof(float), '\0');
  clips::SampleBytes<float> floats;
  for (std::uint64_t at = first; at < end;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSamples, end - at));
    spill.read_at(at * sizeof(float), raw.data(), count * sizeof(float));
    floats.feed(std::string_view(raw.data(), count * sizeof(float)), take);
    at += count;
  }
}

// Writes samples [first, end) of the spill, each times `gain`, as the
// clip's 16-bit samples after the header, then the silence that completes a
// clip too short for SvxLink.
void write_clip(const std::filesystem::path& spill, const std::filesystem::path& clip, int rate,
                std::uint64_t first, std::uint64_t end, float gain) {
  const std::uint64_t silence = clips::completing_silence(end - first, rate);
  const std::uint64_t data_bytes = (end - first + silence) * 2;
  // The sizes of a WAV header are 32-bit: some 37 hours at 16000 Hz.
  if (data_bytes > 0xFFFFFFFFull - 36) {
    throw Error(
        "O clipe passaria de 4 GB, o maior tamanho de um arquivo WAV; escolha um corte menor. "
        "Nada foi salvo.");
  }
  platform::InputFile in(spill);
  platform::OutputFile out(clip);
  const std::string header = canonical_wav_header(rate, static_cast<std::uint32_t>(data_bytes));
  out.write(header.data(), header.size());
  std::string pcm;
  pcm.reserve(kBlockSamples * 2);
  read_floats(in, first, end, [&](const float* samples, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      put_le16(pcm, static_cast<std::uint16_t>(pcm16_sample(samples[i] * gain)));
    }
    if (pcm.size() >= kBlockSamples * 2) {
      out.write(pcm.data(), pcm.size());
      pcm.clear();
    }
  });
  pcm.append(static_cast<std::size_t>(silence * 2), '\0');
  out.write(pcm.data(), pcm.size());
  out.close();
}

}  // namespace

std::int16_t pcm16_sample(float sample) {
  const float scaled = sample * 32768.0f;
  if (std::isnan(scaled)) return 0;
  // Clipped first, so that the rounding below only meets the 16-bit range.
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  // Rounded to the nearest, ties to even, as lrintf does in the default
  // rounding mode, without a library call per sample: adding 1.5 * 2^23
  // leaves no bits below the units for any value in the 16-bit range.
  constexpr float kRoundingShift = 12582912.0f;
  const float shifted = scaled + kRoundingShift;
  return static_cast<std::int16_t>(shifted - kRoundingShift);
}

std::string canonical_wav_header(int rate, std::uint32_t data_bytes) {
  const auto r = static_cast<std::uint32_t>(rate);
  std::string h = "RIFF";
  put_le32(h, data_bytes + 36);
  h += "WAVEfmt ";
  put_le32(h, 16);     // the size of the format chunk
  put_le16(h, 1);      // PCM
  put_le16(h, 1);      // mono
  put_le32(h, r);      // samples a second
  put_le32(h, r * 2);  // bytes a second
  put_le16(h, 2);      // bytes a sample
  put_le16(h, 16);     // bits a sample
  h += "data";
  put_le32(h, data_bytes);
  return h;
}

AirCut write_levelled_clip(const Conversion& c, const AirOptions& options,
                           const std::filesystem::path& clip,
                           const std::filesystem::path& spill) {
  // ffmpeg writes the floats straight into the spill: no pipe to pass them
  // through, which costs more than the decode under wine. They are measured
  // from there.
  run_tool({.command = build_decode_command(c.ffmpeg, c.input, c.sample_rate, c.trim_start,
                                            c.trim_end, RawSamples::f32, spill),
            .failure = "Falha ao converter.",
            .on_start = c.on_start});
  clips::LevelMeter meter;
  {
    platform::InputFile in(spill);
    const std::uint64_t decoded = in.size() / sizeof(float);
    // The cut must be there to measure: past the real end of an input whose
    // length was misread, the decode stops short, as the plain clip would.
    clips::verify_length(static_cast<double>(decoded) / c.sample_rate, c.sample_rate, c.expected);
    read_floats(in, 0, decoded,
                [&](const float* samples, std::size_t n) { meter.add(samples, n); });
  }
  const AirCut cut = air_cut(meter, c.sample_rate, c.trim_start.value_or(0.0), options.normalize,
                             options.trim_silence);
  const float gain =
      options.normalize ? static_cast<float>(std::pow(10.0, cut.gain_db / 20.0)) : 1.0f;
  write_clip(spill, clip, c.sample_rate, cut.first_sample, cut.end_sample, gain);
  return cut;
}

}  // namespace quillmere::tools
