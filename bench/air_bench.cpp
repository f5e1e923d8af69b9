// The cost of the options for the air: "Converter" with both options on
// (the cut decoded once, measured as it streams and written levelled and
// trimmed by the program, verified, renamed) against the bare ffmpeg
// command converting the same cut, for a ten-minute MP3, in turns with the
// order swapped every round; median, min and max of each, the ratio of the
// medians and the range of the rounds' ratios (goal: at most 1.25). Then the
// program's peak memory while converting a sixty-minute input with both
// options, above what it held before (goal: at most 8 MB: the decode goes
// to a file on disk, not to memory).
//
// Both builds: the Windows one runs under wine with the real Windows tools
// found on PATH (WINEPATH).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// psapi.h needs the types of windows.h first.
#include <psapi.h>
#endif

#include "bench_support.h"
#include "platform/exe_search.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tools/air_level.h"
#include "tools/ffmpeg_command.h"
#include "tools/verified_conversion.h"

namespace {

namespace fs = std::filesystem;
using quillmere::bench::Figures;
using quillmere::bench::fresh_target;

void print(const char* name, const Figures& f) {
  std::printf("  %-26s median %.3f s  min %.3f  max %.3f\n", name, f.median, f.min, f.max);
}

// Peak memory of this process so far, in KiB: the peak working set on
// Windows, the peak resident set on Linux.
long peak_kib() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
#endif
}

fs::path make_mp3(const std::string& ffmpeg, const fs::path& dir, int seconds) {
  const fs::path mp3 = dir / ("tom " + std::to_string(seconds) + " s.mp3");
  if (fs::exists(mp3)) return mp3;
  // Silence at both ends, for the trim to find.
  const auto made = quillmere::platform::run_hidden(
      {ffmpeg, "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
       "aevalsrc=if(between(t\\,3\\," + std::to_string(seconds - 3) +
           ")\\,0.1*sin(2*PI*1000*t)\\,0):s=44100:d=" + std::to_string(seconds),
       "-b:a", "128k", quillmere::platform::path_to_utf8(mp3)});
  if (made.exit_code != 0) {
    std::fprintf(stderr, "air_bench: cannot make the MP3: %s\n", made.err.c_str());
    std::exit(1);
  }
  return mp3;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const auto ffmpeg = quillmere::platform::find_on_path("ffmpeg");
  if (!ffmpeg) {
    std::fprintf(stderr, "air_bench: no ffmpeg on PATH\n");
    return 1;
  }
  try {
    const fs::path dir = fs::temp_directory_path() / "quillmere-air-bench";
    fs::create_directories(dir);
    const fs::path ten = make_mp3(*ffmpeg, dir, 600);

    quillmere::tools::Conversion levelled;
    levelled.ffmpeg = quillmere::platform::path_from_utf8(*ffmpeg);
    levelled.input = ten;
    levelled.output = dir / "programa.wav";
    levelled.sample_rate = 16000;
    levelled.trim_start = 0.0;
    levelled.trim_end = 600.0;
    levelled.air = {true, true};
    const fs::path direct_target = dir / "direta.wav";
    const auto bare = quillmere::tools::build_ffmpeg_command(levelled.ffmpeg, ten, direct_target,
                                                             16000, 0.0, 600.0);
    std::vector<double> program, direct;
    quillmere::bench::in_turns_timed(
        rounds,
        [&] {
          fresh_target(levelled.output);
          return quillmere::bench::seconds_of([&] { quillmere::tools::convert_verified(levelled); });
        },
        program,
        [&] {
          fresh_target(direct_target);
          return quillmere::bench::seconds_of([&] {
            if (!quillmere::bench::run_direct(bare, true)) std::exit(1);
          });
        },
        direct);
    std::printf("ten-minute MP3 to 16 kHz WAV, %d rounds in turns\n", rounds);
    print("both options on:", quillmere::bench::figures(program));
    print("bare ffmpeg, same cut:", quillmere::bench::figures(direct));
    const Figures ratios = quillmere::bench::ratio_figures(program, direct);
    std::printf("  ratio of medians: %.3f (goal <= 1.25); rounds' ratios %.3f to %.3f\n",
                quillmere::bench::figures(program).median / quillmere::bench::figures(direct).median,
                ratios.min, ratios.max);

    // For where the time goes: the same decode through a pipe, only measured
    // (the preview's measure), with no file written.
    std::vector<double> decode_only;
    for (int i = 0; i < rounds; ++i) {
      decode_only.push_back(quillmere::bench::seconds_of([&] {
        quillmere::tools::measure_level(levelled.ffmpeg, ten, 16000, 0.0, 600.0);
      }));
    }
    print("decode to a pipe, measured:", quillmere::bench::figures(decode_only));

    const fs::path hour = make_mp3(*ffmpeg, dir, 3600);
    quillmere::tools::Conversion long_one = levelled;
    long_one.input = hour;
    long_one.trim_start.reset();
    long_one.trim_end.reset();
    const long before = peak_kib();
    quillmere::tools::convert_verified(long_one);
    const long after = peak_kib();
    std::printf(
        "a sixty-minute input converted with both options: peak memory %.1f MiB, %.1f MiB above "
        "before (goal <= 8 MB)\n",
        static_cast<double>(after) / 1024.0, static_cast<double>(after - before) / 1024.0);
    fs::remove_all(dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "air_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
