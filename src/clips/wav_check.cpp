/*
 * Checks a clip against the canonical 44-byte WAV of 16-bit PCM mono and an expected length, with
 * Portuguese messages for the user. header_fault checks the fixed fields and sizes, and wav_fault
 * adds length_fault on the sample count. verify_wav reads the header from disk and runs
 * header_fault first. It then refuses an empty clip and one shorter than its player finishes,
 * before wav_fault checks the length. Every refusal throws Error.
 */
#include "clips/wav_check.h"

#include <algorithm>

#include "clips/seconds_text.h"
#include "clips/shortest_clip.h"
#include "platform/error.h"
#include "platform/file_ops.h"

namespace quillmere::clips {

namespace {

// The caller keeps at + 1 inside b (at + 3 for le32); header_fault only reads after checking that
// 44 bytes are present.
std::uint32_t le16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
std::uint32_t le32(std::string_view b, std::size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}

// Seconds as a Portuguese reader writes them: "2,500 s".
std::string seconds_text(double seconds) {
  // A negative length is shown as zero; 2.5 becomes "2.500", then "2,500 s".
  std::string text = format_seconds(std::max(seconds, 0.0));
  std::replace(text.begin(), text.end(), '.', ',');
  return text + " s";
}

// What is wrong with the header and the sizes, the length aside.
std::optional<std::string> header_fault(std::string_view header, std::uint64_t file_size,
                                        int sample_rate) {
  // Both sizes are checked: every fixed-offset read below assumes 44 bytes of header, and the size
  // subtraction further down assumes a file of at least 44 bytes.
  if (file_size < kWavHeaderBytes || header.size() < kWavHeaderBytes) {
    return "o arquivo é menor que um cabeçalho WAV";
  }
  if (header.substr(0, 4) != "RIFF" || header.substr(8, 4) != "WAVE") {
    return "não é um arquivo WAV";
  }
  const auto rate = static_cast<std::uint32_t>(sample_rate);
  // Only the canonical fmt chunk passes: chunk size 16, format 1 (PCM), one channel, the rate, a
  // byte rate of rate * 2 (32000 at 16000 Hz), block align 2 and 16 bits.
  if (header.substr(12, 4) != "fmt " || le32(header, 16) != 16 || le16(header, 20) != 1 ||
      le16(header, 22) != 1 || le32(header, 24) != rate || le32(header, 28) != rate * 2 ||
      le16(header, 32) != 2 || le16(header, 34) != 16) {
    return "o formato não é PCM 16 bits mono a " + std::to_string(sample_rate) + " Hz";
  }
  if (header.substr(36, 4) != "data") {
    return "há blocos extras entre o formato e o áudio";
  }
  const std::uint64_t data = le32(header, 40);
  // The data size must equal the bytes after the header, the RIFF size must be data + 36, and the
  // data must hold whole 16-bit samples.
  if (data != file_size - kWavHeaderBytes || le32(header, 4) != data + 36 || data % 2 != 0) {
    return "os tamanhos do cabeçalho não conferem com o arquivo; o disco pode estar cheio";
  }
  return std::nullopt;
}

[[noreturn]] void refuse(const std::string& fault) {
  throw Error("O arquivo gerado pelo ffmpeg está incompleto ou inválido (" + fault +
              "). Nada foi salvo.");
}

}  // namespace

const char* const kNoSoundMessage =
    "O clipe ficaria sem nenhum som: não há áudio no trecho a converter (o início do corte "
    "pode estar no fim do áudio ou depois dele). Nada foi salvo.";

std::optional<std::string> wav_fault(std::string_view header, std::uint64_t file_size,
                                     int sample_rate,
                                     const std::optional<ExpectedLength>& expected) {
  if (auto fault = header_fault(header, file_size, sample_rate)) return fault;
  // Length from the file size, not the header: 32000 data bytes at 16000 Hz give 1.0 s.
  const std::uint64_t data = file_size - kWavHeaderBytes;
  return length_fault(static_cast<double>(data) / 2.0 / sample_rate, sample_rate, expected);
}

std::optional<std::string> length_fault(double seconds, int sample_rate,
                                        const std::optional<ExpectedLength>& expected) {
  if (!expected) return std::nullopt;
  // One sample period is added to the frame tolerance: at 16000 Hz that is 0.072 + 0.0000625 =
  // 0.0720625 s.
  const double tolerance = kLengthTolerance + 1.0 / sample_rate;
  const bool too_long = seconds > expected->seconds + tolerance;
  // may_end_early lifts only the too-short check; a clip that is too long is still a fault.
  const bool too_short = !expected->may_end_early && seconds < expected->seconds - tolerance;
  if (!too_long && !too_short) return std::nullopt;
  return "o áudio tem " + seconds_text(seconds) + ", mas o corte pede " +
         seconds_text(expected->seconds);
}

void verify_length(double seconds, int sample_rate, const std::optional<ExpectedLength>& expected) {
  if (const auto fault = length_fault(seconds, sample_rate, expected)) refuse(*fault);
}

void verify_wav(const std::filesystem::path& clip, int sample_rate,
                const std::optional<ExpectedLength>& expected) {
  std::string header(kWavHeaderBytes, '\0');
  std::uint64_t size = 0;
  {
    platform::InputFile file(clip);
    size = file.size();
    // A file smaller than the header leaves the header all zero, and header_fault reports it by
    // its size.
    if (size >= kWavHeaderBytes) file.read_at(0, header.data(), header.size());
  }
  if (const auto fault = header_fault(header, size, sample_rate)) refuse(*fault);
  // Reached only with a valid header, so the no-sound message takes precedence over the too-short
  // one.
  if (size == kWavHeaderBytes) throw Error(kNoSoundMessage);
  const std::uint64_t samples = (size - kWavHeaderBytes) / 2;
  // At a rate with no limit the shortest is 0, so this never refuses.
  if (samples < shortest_clip_samples(sample_rate)) {
    refuse("o áudio tem " + std::to_string(samples) + " amostras, menos que as " +
           std::to_string(shortest_clip_samples(sample_rate)) + " que o SvxLink toca até o fim");
  }
  if (const auto fault = wav_fault(header, size, sample_rate, expected)) refuse(*fault);
}

}  // namespace quillmere::clips
