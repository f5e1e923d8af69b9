// "Converter" pressed in the window until the result box, against the same
// ffmpeg command started plainly onto a target (bench_support.h's
// run_direct: no pipes, no hidden window, output to the null device), for a
// one-minute and a ten-minute MP3. The window's side is the whole of what a
// user waits for: the checks, the worker, the busy state with its moving
// bar, the hidden run writing a temporary clip, its header and length
// checked, the rename, and the posted box. The two sides run in turns, the
// order swapped every round; prints median, min and max of each and the
// median of the per-round ratios (goals: at most 1.1 for one minute, 1.05
// for ten). Runs the real window: offscreen on Linux unless a platform is
// set; under wine it needs a display.
//
//   conversion_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "bench_dialogs.h"
#include "bench_support.h"
#include "gui/dialogs.h"
#include "gui/widgets.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tools/ffmpeg_command.h"
#include "ui/app.h"
#include "window_loop.h"

namespace {

namespace fs = std::filesystem;
namespace qp = quillmere::platform;
using quillmere::bench::fresh_target;
using quillmere::bench::wait_and_process_events;
using quillmere::ui::App;


// CPU seconds this process has used so far (every thread), to tell what
// the window itself spends while a conversion runs from what ffmpeg does.
double own_cpu_seconds() {
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  const auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                               t.dwLowDateTime) /
           1e7;
  };
  return seconds(kernel) + seconds(user);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
}

void print(const char* name, const quillmere::bench::Figures& f) {
  std::printf("  %-22s median %7.3f s  min %7.3f  max %7.3f\n", name, f.median, f.min, f.max);
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  try {
    // Answered from below, once the inputs are known.
    quillmere::bench::AnsweringDialogs dialogs;
    App app(dialogs);
    const auto ffmpeg = app.ffmpeg_path.load();
    if (!ffmpeg || !app.ffprobe_path.load()) {
      std::fprintf(stderr, "conversion_bench: ffmpeg and ffprobe must be on PATH\n");
      return 1;
    }
    const fs::path dir = fs::temp_directory_path() / "quillmere-conversion-bench";
    fs::create_directories(dir);

    std::optional<std::string> box;
    fs::path next_input;
    dialogs.file = [&](const quillmere::gui::FileDialogRequest&) {
      return std::optional<std::string>(qp::path_to_utf8(next_input));
    };
    dialogs.message = [&](const quillmere::gui::MessageBoxRequest& shown) { box = shown.text; };

    // Measured from inside the window's own loop, with the window shown as
    // a user sees it, so that the busy state paints and animates as it does
    // for them.
    int status = 0;
    app.root->after(0, [&] {
      try {
        for (const int minutes : {1, 10}) {
          const fs::path mp3 = dir / qp::path_from_utf8(std::to_string(minutes) + " minutos.mp3");
          const auto made = qp::run_hidden(
              {qp::path_to_utf8(*ffmpeg), "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
               "-i",
               "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(minutes * 60),
               "-ac", "2", "-b:a", "128k", qp::path_to_utf8(mp3)});
          if (made.exit_code != 0) throw std::runtime_error("cannot make the MP3: " + made.err);

          // The input chosen as a user chooses it, its duration loaded.
          // The sliders off first, so that the wait below is for this file's
          // duration and the cut becomes this whole file.
          app._set_duration(std::nullopt);
          next_input = mp3;
          app._pick_input();
          while (!app.trim_start_scale->enabled()) wait_and_process_events();
          const fs::path program_target = dir / "programa.wav";
          app.output_var.set(qp::path_to_utf8(program_target));
          app._refresh_buttons();

          std::vector<double> window_cpu;
          const auto window_side = [&] {
            fresh_target(program_target);
            box.reset();
            const double cpu_before = own_cpu_seconds();
            const double seconds = quillmere::bench::seconds_of([&] {
              app._convert();
              while (!box) wait_and_process_events();
            });
            window_cpu.push_back(own_cpu_seconds() - cpu_before);
            if (box->rfind("Convertido com sucesso", 0) != 0) {
              throw std::runtime_error("the conversion failed: " + *box);
            }
            // Untimed: the job's restoring steps, posted after the box, end it;
            // until then a press of "Converter" is turned away.
            while (!app.convert_button->enabled()) wait_and_process_events();
            return seconds;
          };
          // The very command the window runs for the whole file (the cut its
          // sliders select), only onto the target and started plainly.
          const auto direct_args = quillmere::tools::build_ffmpeg_command(
              *ffmpeg, mp3, dir / "direta.wav", app._selected_preset().sample_rate,
              app.trim_start_var.get(), app.trim_end_var.get());
          const auto direct_side = [&] {
            fresh_target(dir / "direta.wav");
            bool ok = false;
            const double seconds =
                quillmere::bench::seconds_of([&] { ok = quillmere::bench::run_direct(direct_args, true); });
            if (!ok) throw std::runtime_error("the bare ffmpeg command failed");
            return seconds;
          };
          window_side();  // untimed: the file cache, wine's first start of ffmpeg
          direct_side();
          window_cpu.clear();
          std::vector<double> window, direct;
          quillmere::bench::in_turns_timed(rounds, window_side, window, direct_side, direct);
          const auto r = quillmere::bench::ratio_figures(window, direct);
          const double goal = minutes == 1 ? 1.1 : 1.05;
          const auto cpu = quillmere::bench::figures(window_cpu);
          std::printf("%d-minute MP3 to a 16 kHz clip, %d rounds in turns\n", minutes, rounds);
          print("\"Converter\" to the box", quillmere::bench::figures(window));
          print("bare ffmpeg command", quillmere::bench::figures(direct));
          std::printf("  ratio per round:       median %.3f (min %.3f, max %.3f); goal at most %.2f: %s\n",
                      r.median, r.min, r.max, goal, r.median <= goal ? "met" : "MISSED");
          std::printf("  the window's own CPU while converting: median %.3f s (min %.3f, max %.3f)\n",
                      cpu.median, cpu.min, cpu.max);
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "conversion_bench: %s\n", e.what());
        status = 1;
      }
      app.root->close();
    });
    app.run();
    fs::remove_all(dir);
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "conversion_bench: %s\n", e.what());
    return 1;
  }
}
