// The check every clip passes before it replaces anything, on headers made
// here: each way a header can be wrong, and the length rules.
#include "clips/wav_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace quillmere::clips {
namespace {

// Writes the low 16 bits little-endian; the string must already reach at + 1, since operator[]
// does no bounds check.
void put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, which keeps the whole 32-bit value little-endian.
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// The canonical header of `data` bytes of 16-bit mono PCM at `rate`.
std::string header(std::uint32_t rate, std::uint32_t data) {
  // The 44 bytes hold the RIFF size at 4, the fmt size at 16, format and channels at 20 and 22,
  // rate at 24, byte rate at 28, block align at 32, bits at 34 and the data size at 40; the dots
  // are all overwritten.
  std::string b = "RIFF....WAVEfmt ....................data....";
  // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
  put32(b, 4, data + 36);
  put32(b, 16, 16);
  put16(b, 20, 1);
  put16(b, 22, 1);
  put32(b, 24, rate);
  // Two bytes per mono 16-bit frame, so 16000 Hz gives 32000 bytes a second.
  put32(b, 28, rate * 2);
  put16(b, 32, 2);
  put16(b, 34, 16);
  put32(b, 40, data);
  return b;
}

TEST(WavFault, EachWayAHeaderCanBeWrong) {
  const std::uint32_t data = 32000;  // one second at 16000 Hz
  const struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    std::int64_t size_change;
    const char* fault;  // a piece of the text; empty for a right clip
  } cases[] = {
      {"canonical", [](std::string&) {}, 0, ""},
      {"not RIFF", [](std::string& b) { b.replace(0, 4, "RIFX"); }, 0, "não é um arquivo WAV"},
      {"not WAVE", [](std::string& b) { b.replace(8, 4, "AVI "); }, 0, "não é um arquivo WAV"},
      {"float samples", [](std::string& b) { put16(b, 20, 3); }, 0, "PCM 16 bits mono a 16000"},
      {"stereo", [](std::string& b) { put16(b, 22, 2); }, 0, "PCM 16 bits mono"},
      {"other rate", [](std::string& b) { put32(b, 24, 8000); }, 0, "a 16000 Hz"},
      {"byte rate off", [](std::string& b) { put32(b, 28, 16000); }, 0, "PCM 16 bits"},
      {"8 bits", [](std::string& b) { put16(b, 34, 8); }, 0, "PCM 16 bits"},
      {"extended fmt", [](std::string& b) { put32(b, 16, 18); }, 0, "PCM 16 bits"},
      {"a LIST chunk before the data", [](std::string& b) { b.replace(36, 4, "LIST"); }, 0,
       "blocos extras"},
      {"file cut short (full disk)", [](std::string&) {}, -1000, "o disco pode estar cheio"},
      {"sizes never written back", [](std::string& b) { put32(b, 40, 0xFFFFFFFF); }, 0,
       "não conferem"},
      {"RIFF size off", [](std::string& b) { put32(b, 4, data + 44); }, 0, "não conferem"},
      {"odd data size",
       [](std::string& b) {
         // Both sizes agree with each other and with a file of 44 + 31999 bytes, leaving only the
         // odd byte count, half a 16-bit frame, to report.
         put32(b, 40, data - 1);
         put32(b, 4, data + 35);
       },
       -1, "não conferem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string b = header(16000, data);
    c.damage(b);
    // The file length is passed apart from the header: a change of -1000 gives 31044 while the
    // header still says 32000 data bytes.
    const auto size = static_cast<std::uint64_t>(44 + std::int64_t{data} + c.size_change);
    const auto fault = wav_fault(b, size, 16000, std::nullopt);
    if (*c.fault == '\0') {
      // The streamed *fault is evaluated only when the assertion fails, which is when fault holds
      // a value.
      EXPECT_FALSE(fault) << *fault;
    } else {
      // ASSERT ends this case before an empty optional could be dereferenced.
      ASSERT_TRUE(fault);
      EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
    }
  }
}

TEST(WavFault, ShorterThanAHeader) {
  // Anything under 44 bytes faults, while a whole header with no data passes.
  EXPECT_TRUE(wav_fault("", 0, 16000, std::nullopt));
  EXPECT_TRUE(wav_fault(header(16000, 0).substr(0, 43), 43, 16000, std::nullopt));
  EXPECT_FALSE(wav_fault(header(8000, 0), 44, 8000, std::nullopt));  // an empty clip is whole
}

TEST(WavFault, LengthWithinOneFrameOfTheCut) {
  const double frame = kLengthTolerance;
  const struct {
    const char* name;
    double clip_seconds;
    ExpectedLength expected;
    bool right;
  } cases[] = {
      {"exact", 2.5, {2.5, false}, true},
      {"a frame short", 2.5 - frame, {2.5, false}, true},
      {"a frame long", 2.5 + frame, {2.5, false}, true},
      {"well short", 2.0, {2.5, false}, false},
      {"well long", 3.0, {2.5, false}, false},
      // Up to an end that was only estimated: shorter is the true end.
      {"short, cut to the estimated end", 2.0, {2.5, true}, true},
      {"long, cut to the estimated end", 3.0, {2.5, true}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Frames are truncated, then doubled to bytes: 2.5 s at 8000 Hz is 20000 frames, or 40000
    // bytes.
    const auto data = static_cast<std::uint32_t>(c.clip_seconds * 8000) * 2;
    const auto fault = wav_fault(header(8000, data), 44 + data, 8000, c.expected);
    // !fault is true for a passing clip, and value_or keeps the message printable when there is
    // none.
    EXPECT_EQ(!fault, c.right) << fault.value_or("");
    if (fault) {
      // The message gives the cut's length with a decimal comma and three places, so 2.5 reads as
      // 2,500 s.
      EXPECT_NE(fault->find("mas o corte pede 2,500 s"), std::string::npos) << *fault;
    }
  }
}

}  // namespace
}  // namespace quillmere::clips
