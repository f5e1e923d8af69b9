// The tests' WAV reader: it reports only what lies inside the chunks it
// checked, and refuses a header whose chunks do not fit the file.
#include "wav_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quillmere::test {
namespace {

// Little-endian, as RIFF stores numbers: le(0x0102, 2) yields the byte 0x02 and then 0x01.
std::string le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// Builds one chunk: its id, a 32-bit size, the body, and a zero pad byte after an odd body that
// the size does not count. Passing size lets a case write a header that lies about its body.
std::string chunk(const std::string& id, const std::string& body,
                  std::optional<std::uint32_t> size = std::nullopt) {
  const auto n = size.value_or(static_cast<std::uint32_t>(body.size()));
  return id + le(n, 4) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// PCM, mono, 16000 Hz, 16 bits.
const std::string kFormat =
    le(1, 2) + le(1, 2) + le(16000, 4) + le(32000, 4) + le(2, 2) + le(16, 2);

// The RIFF size counts the four bytes of "WAVE" and every chunk after them, but not the first
// eight bytes.
std::string wave(const std::string& chunks) {
  return "RIFF" + le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

TEST(WavReader, ReportsOnlyWhatItsCheckedChunksHold) {
  const std::string samples(6, '\x01');
  // The expected data_offset doubles as the verdict: present means the file must parse, empty
  // means it must be refused.
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::uint64_t> data_offset;  // nothing: refused
  } cases[] = {
      {"canonical header", wave(chunk("fmt ", kFormat) + chunk("data", samples)), 44},
      {"odd LIST chunk before the data",
       wave(chunk("fmt ", kFormat) + chunk("LIST", "abc") + chunk("data", samples)), 56},
      {"fmt chunk shorter than its fields",
       wave(chunk("fmt ", kFormat.substr(0, 14)) + chunk("data", samples)), std::nullopt},
      {"fmt chunk cut off by the file's end", wave(chunk("fmt ", kFormat.substr(0, 10), 16)),
       std::nullopt},
      {"data larger than the file", wave(chunk("fmt ", kFormat) + chunk("data", samples, 4000)),
       std::nullopt},
      {"data before fmt", wave(chunk("data", samples) + chunk("fmt ", kFormat)), std::nullopt},
      {"chunk size that wraps 32 bits",
       wave(chunk("fmt ", kFormat) + chunk("junk", "", 0xFFFFFFF8u) + chunk("data", samples)),
       std::nullopt},
      {"no data chunk", wave(chunk("fmt ", kFormat)), std::nullopt},
      {"not RIFF", "RIFX" + wave(chunk("fmt ", kFormat)).substr(4), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<WavFacts> facts = parse_wav(c.bytes);
    // This check comes first and is an assertion, so a refused file is never dereferenced below.
    ASSERT_EQ(facts.has_value(), c.data_offset.has_value());
    if (!facts) continue;
    // Canonical offset: 12 + (8 + 16) + 8 = 44. The LIST chunk adds 8 + 3 + 1 pad byte, giving 56.
    EXPECT_EQ(facts->data_offset, *c.data_offset);
    EXPECT_EQ(facts->format, 1);
    EXPECT_EQ(facts->channels, 1);
    EXPECT_EQ(facts->sample_rate, 16000u);
    EXPECT_EQ(facts->bits, 16);
    EXPECT_EQ(facts->data_size, samples.size());
    // Six data bytes over one channel of two bytes each make three frames.
    EXPECT_EQ(facts->frames(), 3u);
  }
}

}  // namespace
}  // namespace quillmere::test
