// The waveform strip, from an input chosen in the window until its envelope
// is drawn, against ffmpeg alone decoding the same sixty-minute MP3 to the
// same raw stream on a pipe that is read and dropped. Both in turns, the
// order swapped every round; median, min and max of each and the ratio of
// the medians (goal: at most 1.1). Then the window's peak resident memory
// during that decode above what it held idle (goal: at most 8 MB). Runs the
// real window, shown: offscreen unless a platform is set.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "gui/widgets.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tools/ffmpeg_command.h"
#include "tools/waveform_envelope.h"
#include "ui/app.h"
#include "window_loop.h"

namespace {

namespace fs = std::filesystem;
using quillmere::ui::App;

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(field));
  }
  return 0;
}

// ffmpeg started as a shell would, its standard output a pipe read to the
// end and dropped, as the window reads it.
void decode_alone(const std::vector<std::string>& args) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (failed != 0) throw std::runtime_error("cannot start ffmpeg");
  static char block[1 << 16];
  while (read(pipe_ends[0], block, sizeof block) > 0) {
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
}

void print(const char* name, const std::vector<double>& times) {
  const quillmere::bench::Figures f = quillmere::bench::figures(times);
  std::printf("  %-34s median %.3f s  min %.3f  max %.3f\n", name, f.median, f.min, f.max);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int exit_code = 0;
  try {
    App app;
    const auto ffmpeg = app.ffmpeg_path.load();
    if (!ffmpeg || !app.ffprobe_path.load()) {
      std::fprintf(stderr, "waveform_bench: ffmpeg and ffprobe must be on PATH\n");
      return 1;
    }
    const fs::path dir = fs::temp_directory_path() / "quillmere-waveform-bench";
    fs::create_directories(dir);
    const fs::path mp3 = dir / "sessenta minutos.mp3";
    if (!fs::exists(mp3)) {
      const auto made = quillmere::platform::run_hidden(
          {ffmpeg->string(), "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
           "sine=frequency=440:sample_rate=44100:duration=3600", "-ac", "2", "-b:a", "128k",
           mp3.string()});
      if (made.exit_code != 0) throw std::runtime_error("cannot make the MP3: " + made.err);
    }
    const auto alone_args = quillmere::tools::build_decode_command(
        *ffmpeg, mp3, quillmere::tools::kEnvelopeRate, std::nullopt, std::nullopt,
        quillmere::tools::RawSamples::s16);

    // Everything runs inside the window's loop, once the window is shown,
    // so that the envelope is really painted.
    app.root->after(0, [&] {
      try {
        const auto drawn = [&] {
          app._take_input(quillmere::platform::path_to_utf8(mp3));
          while (app.waveform->columns() == 0) quillmere::bench::wait_and_process_events();
        };
        // The memory first, from idle: the peak is reset to what the
        // window holds now.
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long idle = status_kib("VmRSS:");
        drawn();
        const long peak = status_kib("VmHWM:");

        std::vector<double> window, alone;
        quillmere::bench::in_turns(rounds, drawn, window, [&] { decode_alone(alone_args); }, alone);
        std::printf("sixty-minute MP3, input chosen until its waveform is drawn, %d rounds in turns\n",
                    rounds);
        print("window (probe and decode):", window);
        print("ffmpeg alone, same raw stream:", alone);
        std::printf("  ratio of medians: %.3f (goal <= 1.1)\n",
                    quillmere::bench::figures(window).median / quillmere::bench::figures(alone).median);
        std::printf("peak resident memory during the decode: %.1f MiB, %.1f MiB above idle (goal <= 8 MB)\n",
                    static_cast<double>(peak) / 1024.0, static_cast<double>(peak - idle) / 1024.0);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "waveform_bench: %s\n", e.what());
        exit_code = 1;
      }
      app.root->close();
    });
    app.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "waveform_bench: %s\n", e.what());
    return 1;
  }
  return exit_code;
}
