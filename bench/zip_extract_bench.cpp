// Extraction speed of our ZIP reader against `unzip` on the same archive of
// about 100 MB (made here with `zip`: mostly incompressible, some text-like
// members, so both the stored-like and the inflating paths count). Prints
// the best of three runs of each and their ratio; the goal is at most 1.2.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "tools/zip_reader.h"

namespace fs = std::filesystem;
using quillmere::platform::path_to_utf8;

int main() {
#ifdef _WIN32
  // On Windows it only prints a note and exits with 0, so a benchmark run there does not fail.
  std::puts("zip_extract_bench: runs in the Linux build (it compares with unzip)");
  return 0;
#else
  const fs::path dir = fs::temp_directory_path() / "qm_zip_extract_bench";
  // Leftovers from an earlier run are removed so they cannot end up in the archive.
  fs::remove_all(dir);
  fs::create_directories(dir / "src");
  // A fixed seed makes the data, and so the archive, the same on every run.
  std::mt19937_64 rng(42);
  // 24 members of 5 MiB come to 125,829,120 bytes, printed as 125.8 MB unpacked.
  const std::size_t member_size = 5u << 20;
  std::vector<std::string> members;
  for (int i = 0; i < 24; ++i) {
    std::string data(member_size, '\0');
    // Members 3, 7, … 23 (six of the 24) are text-like and compress; the other eighteen are random
    // bytes.
    if (i % 4 != 3) {
      for (auto& c : data) c = static_cast<char>(rng());
    } else {
      const char* words[] = {"ffmpeg ", "audio ", "sample ", "rate ", "16000 ", "mono\n"};
      for (std::size_t at = 0; at < data.size();) {
        const std::string w = words[rng() % 6];
        // The last word is cut short, so every member is exactly member_size bytes.
        const std::size_t n = std::min(w.size(), data.size() - at);
        data.replace(at, n, w, 0, n);
        at += n;
      }
    }
    const std::string name = "member" + std::to_string(i) + ".bin";
    std::ofstream(dir / "src" / name, std::ios::binary) << data;
    members.push_back(name);
  }
  const fs::path archive = dir / "big.zip";
  std::vector<std::string> zip_cmd = {
      "/bin/sh", "-c",
      "cd '" + path_to_utf8(dir / "src") + "' && zip -q -r '" + path_to_utf8(archive) + "' ."};
  if (quillmere::platform::run_hidden(zip_cmd).exit_code != 0) {
    std::puts("zip_extract_bench: zip failed");
    return 1;
  }
  std::printf("archive: %.1f MB, %zu members, %.1f MB unpacked\n",
              static_cast<double>(fs::file_size(archive)) / 1e6, members.size(),
              static_cast<double>(member_size * members.size()) / 1e6);

  auto time = [](auto&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  // Starting high lets the first round's time become the minimum.
  double ours = 1e9, theirs = 1e9;
  for (int round = 0; round < 3; ++round) {
    // Both output folders are emptied each round, so every extraction writes fresh files.
    fs::remove_all(dir / "ours");
    fs::remove_all(dir / "unzip");
    ours = std::min(ours, time([&] {
                      quillmere::tools::ZipReader zip(archive);
                      for (std::size_t i = 0; i < zip.names().size(); ++i)
                        zip.extract(i, dir / "ours");
                    }));
    // The unzip time includes starting the process.
    theirs = std::min(
        theirs, time([&] {
          quillmere::platform::run_hidden({"/usr/bin/unzip", "-q", "-o", path_to_utf8(archive),
                                           "-d", path_to_utf8(dir / "unzip")});
        }));
  }
  std::printf("ours:  %.3f s\nunzip: %.3f s\nratio ours/unzip: %.2f (goal <= 1.2)\n", ours, theirs,
              ours / theirs);
  // Removes the sources, the archive and both outputs.
  fs::remove_all(dir);
  return 0;
#endif
}
