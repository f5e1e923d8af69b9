// From an input chosen in the window until its trim sliders are live,
// against ffprobe asking the same file's duration with the same arguments,
// started plainly (no pipes, no hidden window: bench_support.h's
// run_direct). The window's path adds the dialog answer, the default output
// name, the hidden run with its pipes, a worker thread and the posted
// result. The two sides run in turns, the order swapped every round; prints
// median, min and max of each and the median of the per-round ratios (goal:
// at most 1.1). Runs the real window: offscreen on Linux unless a platform
// is set; under wine it needs a display.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_dialogs.h"
#include "bench_support.h"
#include "gui/dialogs.h"
#include "gui/testing/driving.h"
#include "gui/widgets.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tools/ffmpeg_command.h"
#include "ui/app.h"
#include "window_loop.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quillmere::bench::wait_and_process_events;
using quillmere::ui::App;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}


}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  try {
    // Answered from below, once the MP3 is made.
    quillmere::bench::AnsweringDialogs dialogs;
    App app(dialogs);
    const auto ffmpeg = app.ffmpeg_path.load();
    const auto ffprobe = app.ffprobe_path.load();
    if (!ffmpeg || !ffprobe) {
      std::fprintf(stderr, "duration_bench: ffmpeg and ffprobe must be on PATH\n");
      return 1;
    }
    const fs::path dir = fs::temp_directory_path() / "quillmere-duration-bench";
    fs::create_directories(dir);
    const fs::path mp3 = dir / quillmere::platform::path_from_utf8("três minutos.mp3");
    const auto made = quillmere::platform::run_hidden(
        {quillmere::platform::path_to_utf8(*ffmpeg), "-y", "-hide_banner", "-loglevel", "error",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=180", "-ac", "2",
         "-b:a", "128k", quillmere::platform::path_to_utf8(mp3)});
    if (made.exit_code != 0) {
      std::fprintf(stderr, "duration_bench: cannot make the MP3: %s\n", made.err.c_str());
      return 1;
    }

    dialogs.file = [&](const quillmere::gui::FileDialogRequest&) {
      return std::optional<std::string>(quillmere::platform::path_to_utf8(mp3));
    };
    dialogs.message = [](const quillmere::gui::MessageBoxRequest& box) {
      std::fprintf(stderr, "duration_bench: unexpected box: %s\n", box.text.c_str());
    };

    // Measured from inside the window's own loop, with the window shown as
    // a user sees it.
    int status = 0;
    app.root->after(0, [&] {
      try {
        const auto direct_args = quillmere::tools::build_ffprobe_command(*ffprobe, mp3);
        const auto window_side = [&] {
          app._set_duration(std::nullopt);  // sliders off again
          quillmere::gui::testing::process_events();
          const auto start = Clock::now();
          app._pick_input();
          while (!app.trim_start_scale->enabled()) {
            wait_and_process_events();
            if (ms_since(start) > 60000) throw std::runtime_error("the sliders never came alive");
          }
        };
        const auto direct_side = [&] {
          if (!quillmere::bench::run_direct(direct_args, true)) {
            throw std::runtime_error("ffprobe started plainly failed");
          }
        };
        // One untimed round of each warms the file cache (and wine's).
        window_side();
        direct_side();
        std::vector<double> window, direct;
        quillmere::bench::in_turns(runs, window_side, window, direct_side, direct);
        const auto w = quillmere::bench::figures(window), d = quillmere::bench::figures(direct);
        const auto r = quillmere::bench::ratio_figures(window, direct);
        std::printf("input chosen until the sliders are live against ffprobe started plainly, "
                    "%d rounds in turns\n", runs);
        std::printf("window:          median %7.1f ms  min %7.1f  max %7.1f\n", w.median * 1000,
                    w.min * 1000, w.max * 1000);
        std::printf("ffprobe plainly: median %7.1f ms  min %7.1f  max %7.1f\n", d.median * 1000,
                    d.min * 1000, d.max * 1000);
        std::printf("ratio per round: median %.2f (min %.2f, max %.2f); goal at most 1.1: %s\n",
                    r.median, r.min, r.max, r.median <= 1.1 ? "met" : "MISSED");
      } catch (const std::exception& e) {
        std::fprintf(stderr, "duration_bench: %s\n", e.what());
        status = 1;
      }
      app.root->close();
    });
    app.run();
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "duration_bench: %s\n", e.what());
    return 1;
  }
}
