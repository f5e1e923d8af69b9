// Converting a ten-minute MP3 the way the program does (a temporary clip
// written by a hidden tool run, its header and length checked, then renamed
// over the target) against the same ffmpeg command started directly onto
// the target with inherited output. The two sides run in turns, the order
// swapped every round; prints median, min and max of each and the ratio of
// the medians. The aim is a ratio of at most 1.02.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/exe_search.h"
#include "platform/process.h"
#include "tools/ffmpeg_command.h"
#include "tools/verified_conversion.h"

namespace {

using quillmere::bench::figures;
using quillmere::bench::Figures;
using quillmere::bench::run_direct;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const auto ffmpeg = quillmere::platform::find_on_path("ffmpeg");
  if (!ffmpeg) {
    std::fprintf(stderr, "conversion_bench: no ffmpeg on PATH\n");
    return 1;
  }
  const auto dir = std::filesystem::temp_directory_path() / "quillmere-conversion-bench";
  std::filesystem::create_directories(dir);
  const auto mp3 = dir / "dez minutos.mp3";
  if (!std::filesystem::exists(mp3)) {
    const auto made = quillmere::platform::run_hidden(
        {*ffmpeg, "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=600", "-ac", "2", "-b:a", "128k",
         mp3.string()});
    if (made.exit_code != 0) {
      std::fprintf(stderr, "conversion_bench: cannot make the MP3: %s\n", made.err.c_str());
      return 1;
    }
  }
  const auto direct_args = quillmere::tools::build_ffmpeg_command(
      *ffmpeg, mp3, dir / "direta.wav", 16000, std::nullopt, std::nullopt);
  quillmere::tools::Conversion conversion;
  conversion.ffmpeg = *ffmpeg;
  conversion.input = mp3;
  conversion.output = dir / "programa.wav";
  conversion.sample_rate = 16000;
  conversion.expected = quillmere::tools::ExpectedLength{600.0, true};

  std::vector<double> program, direct;
  const auto program_side = [&] { quillmere::tools::convert_verified(conversion); };
  const auto direct_side = [&] {
    if (!run_direct(direct_args)) {
      std::fprintf(stderr, "conversion_bench: the bare conversion failed\n");
      std::exit(1);
    }
  };
  quillmere::bench::in_turns(rounds, program_side, program, direct_side, direct);
  const Figures p = figures(program), d = figures(direct);
  std::printf("ten-minute MP3 to 16 kHz WAV, %d rounds in turns\n", rounds);
  std::printf("program's conversion: median %.3f s  min %.3f  max %.3f\n", p.median, p.min, p.max);
  std::printf("bare ffmpeg command:  median %.3f s  min %.3f  max %.3f\n", d.median, d.min, d.max);
  std::printf("ratio of medians:     %.4f (goal <= 1.02)\n", p.median / d.median);
  std::filesystem::remove_all(dir);
  return 0;
}
