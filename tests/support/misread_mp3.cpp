/*
 * Builds a test MP3 with ffmpeg: two sine segments at different bit rates are rendered to scratch
 * files beside path, read back, removed, and written to path one after the other. Throws Error
 * when there is no ffmpeg or a render fails.
 */
#include "misread_mp3.h"

#include <filesystem>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "test_support.h"

namespace quillmere::test {

void make_misread_mp3(const std::string& path, double seconds) {
  const std::string ffmpeg = test_ffmpeg_path();
  if (ffmpeg.empty()) throw Error("no ffmpeg for the tests");
  const auto part = [&](const std::string& name, double length, const char* rate) {
    std::ostringstream src;
    // The classic locale keeps a dot as the decimal separator in the duration, whatever the
    // process locale is.
    src.imbue(std::locale::classic());
    src << "sine=frequency=440:sample_rate=44100:duration=" << length;
    // No frame index and no tag: nothing tells a reader the real length.
    std::vector<std::string> argv = {ffmpeg, "-y", "-hide_banner", "-loglevel", "error"};
    argv.insert(argv.end(), {"-f", "lavfi", "-i", src.str(), "-c:a", "libmp3lame", "-b:a", rate});
    argv.insert(argv.end(), {"-write_xing", "0", "-id3v2_version", "0", "-f", "mp3", name});
    const auto result = platform::run_hidden(argv);
    if (result.exit_code != 0) throw Error("ffmpeg could not make an MP3: " + result.err);
    return read_file(platform::path_from_utf8(name));
  };
  // Two streams one after the other are one stream to a decoder.
  const std::string slow = part(path + ".1", 1.0, "32k");
  // Needs seconds above 1: for 5 seconds, this is 4 seconds at 128k after 1 second at 32k.
  const std::string fast = part(path + ".2", seconds - 1.0, "128k");
  std::filesystem::remove(platform::path_from_utf8(path + ".1"));
  std::filesystem::remove(platform::path_from_utf8(path + ".2"));
  write_file(platform::path_from_utf8(path), slow + fast);
}

}  // namespace quillmere::test
