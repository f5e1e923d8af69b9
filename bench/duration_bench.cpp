// From an input chosen in the window until its trim sliders are live,
// against ffprobe alone asking the same file's duration. The window's path
// adds the dialog answer, the default output name, a worker thread and the
// posted result. Prints the median of each and their ratio (aim: at most
// 1.1). Runs the real window: offscreen on Linux unless a platform is set.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/dialogs.h"
#include "platform/gui/widgets.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tools/duration_probe.h"
#include "ui/app.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quillmere::ui::App;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  try {
    App app;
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

    quillmere::gui::testing::DialogHook hook;
    hook.file = [&](const quillmere::gui::FileDialogRequest&) {
      return std::optional<std::string>(quillmere::platform::path_to_utf8(mp3));
    };
    hook.message = [](const quillmere::gui::MessageBoxRequest& box) {
      std::fprintf(stderr, "duration_bench: unexpected box: %s\n", box.text.c_str());
    };
    quillmere::gui::testing::install_dialog_hook(&hook);

    // The two are taken in turns, each first every other run, so that
    // neither always finds the other's leftovers (page cache, a thread
    // still ending).
    const auto time_window = [&]() -> double {
      app._set_duration(std::nullopt);  // sliders off again
      quillmere::gui::testing::process_events();
      const auto start = Clock::now();
      app._pick_input();
      while (!app.trim_start_scale->enabled()) {
        quillmere::gui::testing::process_events();
        // Looks every 5 ms, as an idle loop would wake: a tighter poll keeps
        // wine's server busy, which slows the very ffprobe being waited for.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ms_since(start) > 60000) throw std::runtime_error("the sliders never came alive");
      }
      return ms_since(start);
    };
    const auto time_alone = [&] {
      const auto start = Clock::now();
      quillmere::tools::probe_duration_seconds(*ffprobe, mp3);
      return ms_since(start);
    };
    std::vector<double> window, alone;
    for (int run = 0; run <= runs; ++run) {
      double window_ms = 0, alone_ms = 0;
      if (run % 2 == 0) {
        window_ms = time_window();
        alone_ms = time_alone();
      } else {
        alone_ms = time_alone();
        window_ms = time_window();
      }
      if (run == 0) continue;  // warms the file cache
      window.push_back(window_ms);
      alone.push_back(alone_ms);
    }
    quillmere::gui::testing::install_dialog_hook(nullptr);
    const double a = median(window), b = median(alone);
    std::printf(
        "input chosen until the sliders are live: %.1f ms; ffprobe alone: %.1f ms; "
        "ratio %.2f (aim at most 1.1; median of %d)\n",
        a, b, a / b, runs);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "duration_bench: %s\n", e.what());
    return 1;
  }
}
