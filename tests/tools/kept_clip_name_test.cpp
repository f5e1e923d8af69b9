// The names clips get: kept as they are for a sound pack, and the formats'
// name ends beside the input.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "tools/output_name.h"

namespace quillmere::tools {
namespace {

TEST(KeptClipName, OnlyTheExtensionBecomesWav) {
  const struct {
    const char* input;
    const char* kept;
  } cases[] = {
      {"online.mp3", "online.wav"},
      {"Hz.ogg", "Hz.wav"},  // letter case exactly as it was
      {"Abertura.MP3", "Abertura.wav"},
      {"identificação.flac", "identificação.wav"},
      {"aviso.hora.cheia.mp3", "aviso.hora.cheia.wav"},
      {"eco.wav", "eco.wav"},
      {"sem extensão", "sem extensão.wav"},
      {".mp3", ".mp3.wav"},  // a leading dot starts no extension
      {"fim.", "fim..wav"},  // nor does a final one
      {"-j", "-j.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(kept_clip_name(c.input), c.kept) << c.input;
}

TEST(KeptClipName, ANameThatIsNoFileNameFails) {
  for (const char* input : {"", ".", "..", "Core/online.mp3"}) {
    EXPECT_THROW(kept_clip_name(input), Error) << input;
  }
}

TEST(DefaultOutputPath, ARateNoFormatWritesFails) {
  EXPECT_THROW(default_output_path("som.mp3", 44100, PathStyle::posix), Error);
  EXPECT_EQ(default_output_path("som.mp3", 8000, PathStyle::posix), "som_8000hz_mono_pcm16.wav");
}

}  // namespace
}  // namespace quillmere::tools
