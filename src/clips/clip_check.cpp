/*
 * Judges one clip file the way SvxLink would treat it and returns its erro and aviso findings in
 * Portuguese. check_clip first checks the extension's case and kind, then tests a small file for a
 * flattened link, then acts by kind: check_wav walks the RIFF chunks, while raw and GSM files are
 * judged by their size. A clip that passes those structural checks is measured by judge_length,
 * and WAV and raw samples also by judge_levels, which streams them through a LevelMeter. All file
 * bytes come through one BlockReader, whose 64 KiB window keeps memory fixed whatever the clip's
 * length.
 */
#include "clips/clip_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "clips/formats.h"
#include "clips/level_meter.h"
#include "clips/shortest_clip.h"
#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace quillmere::clips {

namespace {

// Peak bounds outside which judge_levels warns; the message texts spell -1 and -20 out literally,
// so a change here must also change them.
constexpr double kPeakHighDbfs = -1.0;
constexpr double kPeakLowDbfs = -20.0;
// Longest allowed lead-in or tail of silence: at 16000 Hz it is 4000 samples.
constexpr double kLongestSilenceSeconds = 0.250;
// A flattened link holds a path, never more than a path's bytes.
constexpr std::uint64_t kLostLinkMaxBytes = 1024;
// Bytes in one GSM frame; check_clip requires the file size to be a whole multiple of it.
constexpr std::size_t kGsmFrameBytes = 33;

// Little-endian reads independent of the host's byte order; le32 joins two halves, so bytes 10 27
// 00 00 give 10000.
std::uint32_t le16(const unsigned char* b) {
  return b[0] | static_cast<std::uint32_t>(b[1]) << 8;
}
std::uint32_t le32(const unsigned char* b) {
  return le16(b) | le16(b + 2) << 16;
}

// A number as a Portuguese reader writes it, one decimal: "-0,4".
std::string decimal_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string out = text;
  // printf keeps the sign of a value that rounds to zero, so -0.04 gives "-0.0"; it is shown as
  // "0,0" instead.
  if (out == "-0.0") out = "0.0";
  std::replace(out.begin(), out.end(), '.', ',');
  return out;
}

// A chunk's four-letter name, shown as it is when printable.
std::string chunk_name(const unsigned char* id) {
  std::string out = "\"";
  for (int i = 0; i < 4; ++i) {
    // Printable ASCII shows as itself except quote and backslash, which would break the quoted
    // form; any other byte becomes \xNN, so a byte 0x01 prints as \x01.
    if (id[i] >= 0x20 && id[i] < 0x7f && id[i] != '"' && id[i] != '\\') {
      out += static_cast<char>(id[i]);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", id[i]);
      out += hex;
    }
  }
  return out + "\"";
}

// A file read front to back in blocks, with what lies past its end told
// apart from a failure to read.
class BlockReader {
 public:
  // The window starts empty (start_ 0, filled_ 0), so the first read always fills it.
  explicit BlockReader(const fs::path& path) : file_(path) {}
  std::uint64_t size() const { return file_.size(); }

  // Copies `count` bytes at `offset`; false when the file ends before.
  bool read(std::uint64_t offset, unsigned char* out, std::size_t count) {
    // Written as count > size - offset rather than offset + count > size so the sum cannot
    // overflow; a read that would pass the end copies nothing.
    if (offset > size() || count > size() - offset) return false;
    while (count > 0) {
      // Refills only when offset falls outside the current window, so a sequential read refills
      // once per 64 KiB.
      if (offset < start_ || offset >= start_ + filled_) fill(offset);
      const std::size_t from = static_cast<std::size_t>(offset - start_);
      // A request crossing the window's end is split: this pass copies what the window holds, and
      // the loop refills at the next offset.
      const std::size_t n = std::min(count, filled_ - from);
      std::copy_n(buffer_.data() + from, n, out);
      out += n;
      offset += n;
      count -= n;
    }
    return true;
  }

 private:
  void fill(std::uint64_t offset) {
    start_ = offset;
    // Clamped to what remains of the file: a 70000-byte file filled at 65536 holds 4464 bytes. The
    // bounds check in read keeps offset below size here, so at least one byte is loaded and read
    // always advances.
    filled_ = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), size() - offset));
    file_.read_at(offset, buffer_.data(), filled_);
  }

  platform::InputFile file_;
  // The window into the file; start_ is its file offset and filled_ how many of its bytes are
  // valid.
  std::array<unsigned char, 65536> buffer_{};
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
};

// Samples decoded from each GSM frame, used to turn a frame count into a length.
constexpr std::uint64_t kGsmFrameSamples = 160;

// Rounded to a whole millisecond: 1023 samples at 16000 Hz are 63.94 ms, shown as "64 ms".
std::string ms_text(std::uint64_t samples, int rate) {
  return std::to_string(
             static_cast<long long>(std::llround(1000.0 * static_cast<double>(samples) / rate))) +
         " ms";
}

// A length as "63,9 ms": a clip just short of the shortest must not read
// as long as it.
std::string exact_ms_text(std::uint64_t samples, int rate) {
  return decimal_text(1000.0 * static_cast<double>(samples) / rate) + " ms";
}

// A clip with sound but fewer samples than SvxLink plays to the end: it
// keys the transmitter and never lets it go. `count` says what the clip
// holds, in its own units.
void judge_length(std::uint64_t samples, int rate, const std::string& count,
                  std::vector<Finding>& findings) {
  const std::uint64_t shortest = shortest_clip_samples(rate);
  // A clip at or above the shortest length passes; zero samples are not judged here.
  if (samples == 0 || samples >= shortest) return;
  findings.push_back({Severity::erro, "tem só " + count + ": com menos de " +
                                          std::to_string(shortest) + " amostras (" +
                                          ms_text(shortest, rate) +
                                          "), o SvxLink liga o transmissor e não o desliga mais"});
}

std::string samples_count(std::uint64_t samples, int rate) {
  // Singular only for exactly one sample; 2046 data bytes at 16000 Hz give "1023 amostras (63,9
  // ms)".
  return std::to_string(samples) + (samples == 1 ? " amostra (" : " amostras (") +
         exact_ms_text(samples, rate) + ")";
}

// Level and silence of 16-bit samples read in blocks.
void judge_levels(BlockReader& reader, std::uint64_t offset, std::uint64_t bytes, int rate,
                  std::vector<Finding>& findings) {
  LevelMeter meter;
  std::array<unsigned char, 16384> block{};
  std::array<float, 8192> samples{};
  // An odd trailing byte is dropped, since half a sample cannot be decoded.
  bytes -= bytes % 2;
  while (bytes > 0) {
    // 16384 bytes per block are 8192 samples, exactly the size of `samples`.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), bytes));
    // A short read ends the loop; the meter then holds only what was read.
    if (!reader.read(offset, block.data(), n)) break;
    for (std::size_t i = 0; i < n / 2; ++i) {
      const auto value = static_cast<std::int16_t>(le16(block.data() + 2 * i));
      // Scaled so -32768 maps to -1.0 full scale and 32767 comes just under 1.
      samples[i] = static_cast<float>(value) / 32768.0f;
    }
    meter.add(samples.data(), n / 2);
    offset += n;
    bytes -= n;
  }
  const std::uint64_t count = meter.samples();
  if (count == 0) return;
  const auto ms = [rate](std::uint64_t length) { return ms_text(length, rate); };
  // No sample above -45 dBFS: the clip is reported only as silent, and the peak and silence bounds
  // are skipped.
  if (!meter.first_loud()) {
    findings.push_back({Severity::aviso, "o clipe é todo silêncio (abaixo de " +
                                             decimal_text(kSilenceDbfs) + " dBFS): " + ms(count)});
    return;
  }
  // A first loud sample means the peak exceeds the -45 dBFS magnitude, so log10 gets a positive
  // value; a peak of 0.5 gives about -6,0 dBFS, inside both bounds.
  const double peak_dbfs = 20.0 * std::log10(meter.peak());
  if (peak_dbfs > kPeakHighDbfs) {
    findings.push_back(
        {Severity::aviso, "o pico está em " + decimal_text(peak_dbfs) +
                              " dBFS, acima de -1 dBFS (um pacote fica em -6 dBFS)"});
  } else if (peak_dbfs < kPeakLowDbfs) {
    findings.push_back(
        {Severity::aviso, "o pico está em " + decimal_text(peak_dbfs) +
                              " dBFS, abaixo de -20 dBFS (um pacote fica em -6 dBFS)"});
  }
  // Truncated to whole samples: 0.250 s at 8000 Hz is 2000.
  const auto longest = static_cast<std::uint64_t>(kLongestSilenceSeconds * rate);
  const std::uint64_t head = *meter.first_loud();
  // head counts the silent samples before the first loud one, tail those after the last; 16000
  // samples whose last loud sample is 11000 have a tail of 4999, which is 312 ms, above 4000, and
  // so reported.
  const std::uint64_t tail = count - 1 - *meter.last_loud();
  if (head > longest) {
    findings.push_back({Severity::aviso, ms(head) + " de silêncio no início (abaixo de -45 dBFS; "
                                                    "o máximo é 250 ms)"});
  }
  if (tail > longest) {
    findings.push_back({Severity::aviso, ms(tail) + " de silêncio no fim (abaixo de -45 dBFS; "
                                                    "o máximo é 250 ms)"});
  }
}

// The chunks walked as SvxLink walks them: from the RIFF header on, each
// chunk's header then its body, no pad byte, until the RIFF size is used up.
void check_wav(BlockReader& reader, int rate, std::vector<Finding>& findings) {
  const auto refuse = [&](std::string reason) {
    findings.push_back({Severity::erro, std::move(reason)});
  };
  const std::uint64_t size = reader.size();
  unsigned char header[12];
  // Fewer than 12 bytes cannot hold RIFF, its size and WAVE.
  if (!reader.read(0, header, sizeof header)) {
    refuse("o arquivo tem " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
           ", menos que um cabeçalho WAV");
    return;
  }
  if (std::string_view(reinterpret_cast<const char*>(header), 4) != "RIFF" ||
      std::string_view(reinterpret_cast<const char*>(header + 8), 4) != "WAVE") {
    refuse("não é um arquivo WAV (não começa com RIFF/WAVE)");
    return;
  }
  // The RIFF size counts the four WAVE bytes plus every chunk with its 8-byte header: a fmt chunk
  // of 16 and data of 32000 need 4 + 24 + 32008 = 32036.
  const std::uint64_t riff_size = le32(header + 4);
  // What the RIFF size leaves for the chunks after "WAVE".
  std::int64_t rest = static_cast<std::int64_t>(riff_size) - 4;
  std::uint64_t at = 12;
  // Sums the same bytes as rest consumes, starting with WAVE's 4, only for the mismatch message.
  std::uint64_t chunks_total = 4;
  bool have_fmt = false;
  bool have_data = false;
  std::uint64_t data_at = 0;
  std::uint64_t data_size = 0;
  std::vector<std::string> extra;
  const auto riff_mismatch = [&] {
    refuse("o tamanho no cabeçalho RIFF (" + std::to_string(riff_size) +
           " bytes) não é a soma dos blocos (" + std::to_string(chunks_total) + " bytes)");
  };
  // rest goes below zero when a chunk claims more than the RIFF size leaves; the loop then stops
  // and the check after it reports the mismatch.
  while (rest > 0) {
    unsigned char chunk[8];
    // No room for an 8-byte chunk header although the RIFF size says more chunks follow.
    if (!reader.read(at, chunk, sizeof chunk)) {
      riff_mismatch();
      return;
    }
    const std::uint64_t chunk_size = le32(chunk + 4);
    const std::uint64_t body = at + 8;
    const std::string_view id(reinterpret_cast<const char*>(chunk), 4);
    // The header read proved body <= size, so size - body cannot wrap.
    const bool past_end = chunk_size > size - body;
    if (id == "data") {
      if (past_end) {
        refuse("o bloco \"data\" diz ter " + std::to_string(chunk_size) +
               " bytes, mas o arquivo termina " + std::to_string(size - body) +
               " bytes depois do início dele (o arquivo foi cortado)");
        return;
      }
      // A later data chunk replaces an earlier one's position and size.
      have_data = true;
      data_at = body;
      data_size = chunk_size;
    } else if (id == "fmt ") {
      // Only the 16-byte PCM fmt is accepted; any other size is refused without reading its
      // fields.
      if (chunk_size != 16) {
        refuse("o bloco \"fmt \" tem " + std::to_string(chunk_size) + " bytes, e não 16");
        return;
      }
      unsigned char fmt[16];
      if (!reader.read(body, fmt, sizeof fmt)) {
        refuse("o bloco \"fmt \" passa do fim do arquivo");
        return;
      }
      have_fmt = true;
      // PCM fmt layout: format tag at 0, channels at 2, rate at 4, bits per sample at 14.
      const std::uint32_t format = le16(fmt);
      const std::uint32_t channels = le16(fmt + 2);
      const std::uint32_t sample_rate = le32(fmt + 4);
      const std::uint32_t bits = le16(fmt + 14);
      // bad collects all four field checks, so each wrong field gets its own erro before the walk
      // stops.
      bool bad = false;
      if (format != 1) {
        refuse("não é PCM (o formato é " + std::to_string(format) + ")");
        bad = true;
      }
      if (channels != 1) {
        refuse("não é mono (tem " + std::to_string(channels) + " canais)");
        bad = true;
      }
      if (sample_rate != static_cast<std::uint32_t>(rate)) {
        refuse("a taxa é " + std::to_string(sample_rate) + " Hz, e não " + std::to_string(rate) +
               " Hz");
        bad = true;
      }
      if (bits != 16) {
        refuse("tem " + std::to_string(bits) + " bits por amostra, e não 16");
        bad = true;
      }
      if (bad) return;
    } else {
      // A chunk other than fmt or data is only checked for fitting in the file, then recorded once
      // by name for the aviso below.
      if (past_end) {
        refuse("o bloco " + chunk_name(chunk) + " passa do fim do arquivo");
        return;
      }
      const std::string name = chunk_name(chunk);
      if (std::find(extra.begin(), extra.end(), name) == extra.end()) extra.push_back(name);
    }
    rest -= static_cast<std::int64_t>(chunk_size) + 8;
    chunks_total += chunk_size + 8;
    // With no pad byte, a 5-byte chunk whose header starts at 36 puts the next header at 49, not
    // 50.
    at = body + chunk_size;
  }
  // The loop ends only at rest <= 0, so a non-zero rest here means the chunks overshot the RIFF
  // size.
  if (rest != 0) {
    riff_mismatch();
    return;
  }
  if (!have_fmt) refuse("não tem o bloco \"fmt \"");
  if (!have_data) refuse("não tem o bloco \"data\"");
  // Without both chunks there are no samples to measure.
  if (!have_fmt || !have_data) return;
  // A single byte of data holds no whole sample.
  if (data_size < 2) {
    refuse("não há nenhuma amostra de som");
    return;
  }
  if (!extra.empty()) {
    std::string names;
    // Names joined with ", " in order of first appearance.
    for (const std::string& name : extra) names += (names.empty() ? "" : ", ") + name;
    findings.push_back({Severity::aviso, "tem blocos além de \"fmt \" e \"data\" (" + names +
                                             "), que o SvxLink anterior à versão 17.12 recusa"});
  }
  // Two bytes per sample: data_size is in bytes, while judge_length and samples_count want
  // samples.
  judge_length(data_size / 2, rate, samples_count(data_size / 2, rate), findings);
  judge_levels(reader, data_at, data_size, rate, findings);
}

std::string lost_link_text(const std::string& target) {
  return "é um link que se perdeu na cópia: o arquivo só contém o caminho \"" + target +
         "\", e não som";
}

}  // namespace

ClipName clip_name(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // A dot at 0 is a name that is only an extension, such as ".wav", which is not taken for a clip.
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view extension = file_name.substr(dot);
  const std::string lower = platform::ascii_lower(extension);
  // exact is false whenever lower-casing changed something: "hora.WAV" gives {wav, false}.
  const bool exact = lower == extension;
  if (lower == ".wav") return {ClipKind::wav, exact};
  if (lower == ".raw") return {ClipKind::raw, exact};
  if (lower == ".gsm") return {ClipKind::gsm, exact};
  // .wav is also listed in kAudioExtensions but was matched above, so this catches the rest, such
  // as ".mp3".
  if (std::find(kAudioExtensions.begin(), kAudioExtensions.end(), lower) !=
      kAudioExtensions.end()) {
    return {ClipKind::other_audio, exact};
  }
  return {};
}

std::optional<std::string> lost_link_target(std::string_view bytes) {
  // An empty file or one over 1024 bytes is never taken for a flattened link.
  if (bytes.empty() || bytes.size() > kLostLinkMaxBytes) return std::nullopt;
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.remove_suffix(1);
  // After trailing CR and LF are stripped, a path that is empty or starts or ends with a space is
  // not taken.
  if (bytes.empty() || bytes.front() == ' ' || bytes.back() == ' ') return std::nullopt;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Any control byte, tab included, or DEL rules it out; bytes 0x80 and up are left to the UTF-8
    // check.
    if (byte < 0x20 || byte == 0x7f) return std::nullopt;
  }
  const std::string text(bytes);
  // A path to a clip: a folder in it, or a clip's own extension.
  if (text.find_first_of("/\\") == std::string::npos &&
      clip_name(text).kind == ClipKind::not_clip) {
    return std::nullopt;
  }
  // Valid UTF-8 only: a path is text.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
    // stray continuation byte or 0xF8 and up gives 0 and rejects.
    std::size_t length = lead < 0x80         ? 1
                         : (lead >> 5) == 6  ? 2
                         : (lead >> 4) == 14 ? 3
                         : (lead >> 3) == 30 ? 4
                                             : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      // Each following byte must be 10xxxxxx.
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return std::nullopt;
    }
    i += length;
  }
  // A file holding "../comum/hora.wav\n" returns "../comum/hora.wav".
  return text;
}

std::vector<Finding> check_clip(const fs::path& file, ClipName name, int sample_rate) {
  std::vector<Finding> findings;
  // The case erro does not stop the check: the bytes are still judged, so a ".WAV" file gets this
  // plus whatever its content earns.
  if (!name.exact_extension && name.kind != ClipKind::other_audio) {
    findings.push_back(
        {Severity::erro,
         "a extensão precisa estar em minúsculas: o SvxLink procura só \"" +
             platform::ascii_lower(platform::path_to_utf8(file.extension().u8string())) +
             "\" e não acha este clipe"});
  }
  // Other audio is reported and its bytes are never read.
  if (name.kind == ClipKind::other_audio) {
    findings.push_back(
        {Severity::erro,
         "é " + platform::ascii_lower(platform::path_to_utf8(file.extension().u8string())) +
             ", e não .wav: o SvxLink tocaria os bytes dele como ruído"});
    return findings;
  }
  try {
    BlockReader reader(file);
    const std::uint64_t size = reader.size();
    // Only small files are tested for a flattened link, and one starting with "RIFF" never is, so
    // a tiny broken WAV still reaches check_wav.
    if (size > 0 && size <= kLostLinkMaxBytes) {
      std::string bytes(static_cast<std::size_t>(size), '\0');
      // size came from this reader, so the whole range lies inside the file and the result need
      // not be tested.
      reader.read(0, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
      if (!bytes.starts_with("RIFF")) {
        if (const auto target = lost_link_target(bytes)) {
          findings.push_back({Severity::erro, lost_link_text(*target)});
          // A flattened link ends the check: its bytes are a path, not sound.
          return findings;
        }
      }
    }
    switch (name.kind) {
      case ClipKind::wav:
        check_wav(reader, sample_rate, findings);
        break;
      case ClipKind::raw:
        // Raw needs at least two bytes for one 16-bit sample.
        if (size < 2) {
          findings.push_back({Severity::erro, "não há nenhuma amostra de som"});
        } else {
          judge_length(size / 2, sample_rate, samples_count(size / 2, sample_rate), findings);
          judge_levels(reader, 0, size, sample_rate, findings);
        }
        break;
      case ClipKind::gsm:
        if (size < kGsmFrameBytes) {
          findings.push_back({Severity::erro, "não há nenhum quadro GSM completo"});
        } else if (size % kGsmFrameBytes != 0) {
          findings.push_back(
              {Severity::erro, "o arquivo GSM termina no meio de um quadro (" +
                                   std::to_string(size % kGsmFrameBytes) +
                                   " bytes a mais): o SvxLink o acusa de corrompido"});
        } else {
          // 330 bytes are 10 frames, 1600 samples, 100 ms at 16000 Hz. GSM frames are only
          // counted; their levels are not measured.
          const std::uint64_t frames = size / kGsmFrameBytes;
          const std::uint64_t samples = frames * kGsmFrameSamples;
          judge_length(samples, sample_rate,
                       std::to_string(frames) + (frames == 1 ? " quadro GSM (" : " quadros GSM (") +
                           std::to_string(samples) + " amostras, " +
                           exact_ms_text(samples, sample_rate) + ")",
                       findings);
        }
        break;
      // not_clip is not judged by content.
      default:
        break;
    }
  } catch (const Error& e) {
    // A failure to open or read becomes an erro; a final period is dropped and a leading "N"
    // lowered so the text fits the lower-case "CAMINHO: erro: motivo" line.
    std::string text = e.what();
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (text.starts_with("N")) text[0] = 'n';
    findings.push_back({Severity::erro, text});
  }
  return findings;
}

}  // namespace quillmere::clips
