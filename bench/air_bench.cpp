// The cost of the options for the air: "Converter" with both options on
// (the cut measured once, then written narrowed and levelled, verified)
// against the bare ffmpeg command converting the same cut, for a ten-minute
// MP3, in turns with the order swapped every round; median, min and max of
// each and the ratio of the medians (goal: at most 2.1). Then the program's
// peak resident memory while measuring a sixty-minute input, above what it
// held before (goal: at most 8 MB).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/exe_search.h"
#include "platform/process.h"
#include "tools/air_level.h"
#include "tools/ffmpeg_command.h"
#include "tools/verified_conversion.h"

namespace {

using quillmere::bench::run_direct;
namespace fs = std::filesystem;

void print(const char* name, const std::vector<double>& times) {
  const quillmere::bench::Figures f = quillmere::bench::figures(times);
  std::printf("  %-26s median %.3f s  min %.3f  max %.3f\n", name, f.median, f.min, f.max);
}

double median(const std::vector<double>& times) {
  return quillmere::bench::figures(times).median;
}

long peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

fs::path make_mp3(const std::string& ffmpeg, const fs::path& dir, int seconds) {
  const fs::path mp3 = dir / ("tom " + std::to_string(seconds) + " s.mp3");
  if (fs::exists(mp3)) return mp3;
  const auto made = quillmere::platform::run_hidden(
      {ffmpeg, "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
       "aevalsrc=if(between(t\\,3\\," + std::to_string(seconds - 3) +
           ")\\,0.1*sin(2*PI*1000*t)\\,0):s=44100:d=" + std::to_string(seconds),
       "-b:a", "128k", mp3.string()});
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
  const fs::path dir = fs::temp_directory_path() / "quillmere-air-bench";
  fs::create_directories(dir);
  const fs::path ten = make_mp3(*ffmpeg, dir, 600);

  quillmere::tools::Conversion request;
  request.ffmpeg = *ffmpeg;
  request.input = ten;
  request.output = dir / "programa.wav";
  request.sample_rate = 16000;
  request.trim_start = 0.0;
  request.trim_end = 600.0;
  const auto bare =
      quillmere::tools::build_ffmpeg_command(*ffmpeg, ten, dir / "direta.wav", 16000, 0.0, 600.0);
  std::vector<double> program, direct;
  const auto program_side = [&] {
    quillmere::tools::Conversion c = request;
    quillmere::tools::fit_for_air(c, true, true);
    quillmere::tools::convert_verified(c);
  };
  const auto direct_side = [&] {
    if (!run_direct(bare)) std::exit(1);
  };
  quillmere::bench::in_turns(rounds, program_side, program, direct_side, direct);
  std::printf("ten-minute MP3 to 16 kHz WAV, %d rounds in turns\n", rounds);
  print("both options on:", program);
  print("bare ffmpeg, same cut:", direct);
  std::printf("  ratio of medians: %.3f (goal <= 2.1)\n", median(program) / median(direct));

  const fs::path hour = make_mp3(*ffmpeg, dir, 3600);
  const long before = peak_kib();
  const auto meter =
      quillmere::tools::measure_level(*ffmpeg, hour, 16000, std::nullopt, std::nullopt);
  const long after = peak_kib();
  std::printf(
      "measuring a sixty-minute input (%llu samples): peak resident memory %.1f MiB, "
      "%.1f MiB above before (goal <= 8 MB)\n",
      static_cast<unsigned long long>(meter.samples()), static_cast<double>(after) / 1024.0,
      static_cast<double>(after - before) / 1024.0);
  fs::remove_all(dir);
  return 0;
}
