// Converting a ten-minute MP3 through the hidden tool run (pipes read,
// output decoded) against the same ffmpeg command started directly with
// inherited output. Prints the mean time of each and their ratio; the aim
// is a ratio of at most 1.02.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/exe_search.h"
#include "platform/process.h"
#include "tools/ffmpeg_command.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int run_direct(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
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
  const auto args = quillmere::tools::build_ffmpeg_command(*ffmpeg, mp3, dir / "saida.wav", 16000,
                                                           std::nullopt, std::nullopt);
  double hidden = 0;
  double direct = 0;
  for (int i = 0; i < rounds; ++i) {  // alternate so drift hits both alike
    auto start = Clock::now();
    if (quillmere::platform::run_hidden(args).exit_code != 0) return 1;
    hidden += seconds_since(start);
    start = Clock::now();
    if (run_direct(args) != 0) return 1;
    direct += seconds_since(start);
  }
  std::printf("ten-minute MP3 to 16 kHz WAV, %d rounds\n", rounds);
  std::printf("hidden tool run: %.3f s per conversion\n", hidden / rounds);
  std::printf("direct start:    %.3f s per conversion\n", direct / rounds);
  std::printf("ratio:           %.4f (goal <= 1.02)\n", hidden / direct);
  std::filesystem::remove_all(dir);
  return 0;
}
