// The output file proposed beside the input.
#include "tools/output_name.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace quillmere::tools {
namespace {

// The name drops only the last dot-suffix of the final name and adds _<rate>hz_mono_pcm16.wav:
// "aviso.hora.cheia.mp3" keeps its inner dots, a name that is only a suffix (".mp3") or ends in a
// dot ("fim.") stays whole, and a dot in a folder ("Pasta.v2") counts as no suffix.
TEST(DefaultOutputPath, BesideTheInputWithTheRate) {
  const struct {
    const char* input;
    int rate;
    PathStyle style;
    const char* output;
  } cases[] = {
      {"C:\\Música\\vinheta.mp3", 16000, PathStyle::windows,
       "C:\\Música\\vinheta_16000hz_mono_pcm16.wav"},
      {"D:\\Repetidora\\aviso.hora.cheia.mp3", 8000, PathStyle::windows,
       "D:\\Repetidora\\aviso.hora.cheia_8000hz_mono_pcm16.wav"},
      {"C:\\Audio\\trilha", 16000, PathStyle::windows, "C:\\Audio\\trilha_16000hz_mono_pcm16.wav"},
      {"C:\\Audio\\.mp3", 8000, PathStyle::windows, "C:\\Audio\\.mp3_8000hz_mono_pcm16.wav"},
      {"C:/Pasta.v2/som", 8000, PathStyle::windows, "C:\\Pasta.v2\\som_8000hz_mono_pcm16.wav"},
      {"C:\\Audio\\fim.", 8000, PathStyle::windows, "C:\\Audio\\fim._8000hz_mono_pcm16.wav"},
      {"som.mp3", 16000, PathStyle::windows, "som_16000hz_mono_pcm16.wav"},
      {"C:som.mp3", 16000, PathStyle::windows, "C:som_16000hz_mono_pcm16.wav"},
      {"/home/ana/Músicas/canção.mp3", 16000, PathStyle::posix,
       "/home/ana/Músicas/canção_16000hz_mono_pcm16.wav"},
      {"/home/ana/.ocultos/x.y.ogg/", 8000, PathStyle::posix,
       "/home/ana/.ocultos/x.y_8000hz_mono_pcm16.wav"},
  };
  // The result comes back in the style's own separators, as "C:/Pasta.v2/som" shows, and a
  // trailing separator on the input is dropped before the final name is taken.
  for (const auto& c : cases) {
    EXPECT_EQ(default_output_path(c.input, c.rate, c.style), c.output) << c.input;
  }
}

// A root, a bare drive, "." or an empty text has no final name to build from, so Error is thrown
// instead of a name being made up.
TEST(DefaultOutputPath, PathWithoutAFinalNameFails) {
  for (const char* input : {"C:\\", "C:", "\\", "."}) {
    EXPECT_THROW(default_output_path(input, 16000, PathStyle::windows), Error) << input;
  }
  for (const char* input : {"/", ".", ""}) {
    EXPECT_THROW(default_output_path(input, 16000, PathStyle::posix), Error) << input;
  }
}

}  // namespace
}  // namespace quillmere::tools
