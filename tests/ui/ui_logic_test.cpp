// The window's rules that need no window: formats, times, sizes, names.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "tools/output_name.h"
#include "ui/cut_handle.h"
#include "ui/presets.h"
#include "ui/time_text.h"
#include "ui/window_fit.h"

namespace quillmere::ui {
namespace {

using tools::default_output_path;

TEST(FormatMmss, CutsFractionsAndHasNoUpperLimit) {
  const std::pair<double, const char*> cases[] = {
      {-5, "00:00"},    {0, "00:00"},     {59.99, "00:59"},   {60, "01:00"},
      {125.7, "02:05"}, {599.9, "09:59"}, {6000, "100:00"},   {3599.999, "59:59"},
      {61.0000001, "01:01"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(_format_mmss(seconds), text) << seconds;
}

TEST(NearerHandle, ThePressTakesTheNearerEndAndTiesWidenTheCut) {
  struct Case {
    double start, end, at;
    CutHandle expected;
  };
  constexpr CutHandle S = CutHandle::start, E = CutHandle::end;
  const Case cases[] = {
      {10, 90, 0, S},  {10, 90, 30, S}, {10, 90, 70, E},  {10, 90, 100, E},
      {10, 90, 50, E},  // half way: the end
      {40, 40, 10, S},  {40, 40, 70, E}, {40, 40, 40, E},  // one point: towards the press
      {0, 0, 0, E},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearer_handle(c.start, c.end, c.at), c.expected) << c.start << ".." << c.end << " at " << c.at;
  }
}

TEST(Presets, LabelPicksItsRowAndAnythingElseTheFirst) {
  EXPECT_EQ(preset_for_label("EchoLink (WAV PCM 16-bit, mono, 8000 Hz)").sample_rate, 8000);
  EXPECT_EQ(preset_for_label("SvxLink (WAV PCM 16-bit, mono, 16000 Hz)").sample_rate, 16000);
  EXPECT_EQ(preset_for_label("EchoLink").sample_rate, 16000);
  EXPECT_EQ(preset_for_label("").sample_rate, 16000);
}

TEST(FittedWindowSize, KeepsTheDesignSizeWithinTheScreen) {
  const struct {
    Size requested, screen, fitted;
  } cases[] = {
      {{700, 400}, {960, 600}, {760, 430}},
      {{900, 500}, {960, 600}, {900, 500}},
      {{700, 400}, {640, 480}, {600, 400}},
      {{700, 400}, {320, 240}, {300, 300}},
      {{2000, 2000}, {320, 240}, {300, 300}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fitted_window_size(c.requested, c.screen), c.fitted)
        << c.requested.width << "x" << c.requested.height;
  }
}

TEST(DefaultOutputPath, BesideTheInputWithTheRate) {
  using tools::PathStyle;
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
  for (const auto& c : cases) {
    EXPECT_EQ(default_output_path(c.input, c.rate, c.style), c.output) << c.input;
  }
}

TEST(DefaultOutputPath, PathWithoutAFinalNameFails) {
  using tools::PathStyle;
  for (const char* input : {"C:\\", "C:", "\\", "."}) {
    EXPECT_THROW(default_output_path(input, 16000, PathStyle::windows), Error) << input;
  }
  for (const char* input : {"/", ".", ""}) {
    EXPECT_THROW(default_output_path(input, 16000, PathStyle::posix), Error) << input;
  }
}

}  // namespace
}  // namespace quillmere::ui
