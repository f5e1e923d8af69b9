// waveform_redraw_bench [MOVES]
//
// The waveform strip redrawn as a slider's move redraws it: a strip 1920
// pixels wide showing 2,000 columns, the cut moved MOVES times (200 by
// default), each move timed from set_cut until the new picture is painted.
// Prints the median, the fastest and the slowest move in milliseconds; the
// aim is under 16 ms, one frame at 60 Hz. Runs a real window, shown: under
// wine on Windows builds, offscreen on Linux unless a platform is set.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "bench_support.h"
#include "gui/testing/driving.h"
#include "gui/widgets.h"

namespace {

using namespace quillmere::gui;

constexpr int kWidth = 1920;
constexpr int kColumns = 2000;
constexpr double kSeconds = 600.0;

// Speech-like: loud and quiet stretches with a little noise, so that the
// bars differ from one pixel to the next and no run of equal ones spares
// the painting any work.
std::vector<WaveColumn> envelope() {
  std::vector<WaveColumn> columns(kColumns);
  unsigned noise = 12345;
  for (int i = 0; i < kColumns; ++i) {
    noise = noise * 1103515245u + 12345u;
    const double jitter = static_cast<double>((noise >> 16) & 0xFF) / 255.0;
    const double level = 0.15 + 0.75 * std::fabs(std::sin(i / 37.0)) * (0.6 + 0.4 * jitter);
    columns[static_cast<std::size_t>(i)] = {static_cast<float>(-level * (0.8 + 0.2 * jitter)),
                                            static_cast<float>(level)};
  }
  return columns;
}

}  // namespace

int main(int argc, char** argv) try {
#ifndef _WIN32
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
  const int moves = argc > 1 ? std::atoi(argv[1]) : 200;
  if (moves <= 0) {
    std::fprintf(stderr, "usage: waveform_redraw_bench [MOVES]\n");
    return 2;
  }
  Window window("Quillmere waveform bench");
  Frame& frame = window.content(0);
  frame.set_column_weight(0, 1);
  Waveform& strip =
      frame.add_waveform({.row = 0, .column = 0, .align = Align::stretch}, 72, [](double, bool) {});
  strip.set_envelope(envelope(), kSeconds);

  std::vector<double> times;
  int width = 0;
  window.after(0, [&] {
    // The window shown: make the strip exactly kWidth pixels wide, the
    // frame's share of the window found by a first try.
    window.set_size({kWidth + 100, 240});
    testing::process_events();
    window.set_size({kWidth + 100 - (strip.width() - kWidth), 240});
    testing::process_events();
    width = strip.width();
    // A slider dragged across the sound and back: each move a new cut.
    const auto cut_at = [](int i) {
      const double share = static_cast<double>(i % 100) / 100.0;
      return share * kSeconds * 0.5;
    };
    for (int i = 0; i < 10; ++i) {  // untimed: the first paints warm up
      strip.set_cut(cut_at(i), kSeconds - cut_at(i));
      testing::process_events();
    }
    for (int i = 0; i < moves; ++i) {
      const double start = cut_at(i + 1);
      times.push_back(quillmere::bench::seconds_of([&] {
        strip.set_cut(start, kSeconds - start / 2);
        testing::process_events();
      }));
    }
    window.close();
  });
  window.run();

  if (times.empty()) {
    std::fprintf(stderr, "waveform_redraw_bench: the window closed before any move\n");
    return 1;
  }
  const quillmere::bench::Figures f = quillmere::bench::figures(times);
  std::printf(
      "strip %d px wide, %d columns: redraw per move of the cut: median %.3f ms, min %.3f ms, "
      "max %.3f ms (aim under 16 ms; %d moves)\n",
      width, kColumns, f.median * 1000, f.min * 1000, f.max * 1000, moves);
  if (width != kWidth) {
    std::printf("waveform_redraw_bench: the strip is %d px wide, not %d (screen too small?)\n",
                width, kWidth);
  }
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "waveform_redraw_bench: %s\n", e.what());
  return 1;
}
