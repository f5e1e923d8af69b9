// Helpers shared by the tests: scratch folders, our child test program, and
// the real ffmpeg/ffprobe of the build under test.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::test {

// A fresh folder, removed with everything in it when the object dies. The
// name may carry accents and spaces on purpose.
class TempDir {
 public:
  explicit TempDir(const std::string& name_hint = "qm test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // UTF-8 text of path() / relative.
  std::string file(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// Plants a link to `target` (a file or a folder) at `link`, as someone might
// leave one in the program's folder: a symbolic link, or on Windows a
// junction (folders only) when `junction` is true. False when the system
// refuses to make that kind of link.
bool plant_link(const std::filesystem::path& link, const std::filesystem::path& target,
                bool junction = false);

// Runs `script` with the host's /bin/sh and waits for it to end, the given
// paths in the host's own spelling as "$1", "$2"...; true when it ends with
// status 0. Under wine this reaches the Linux side, where a link can be
// made that wine then shows as what it leads to (a Windows program's own
// request for a link there is answered with success and makes nothing).
// False when there is no host shell (Windows itself).
bool run_host_shell(const std::string& script,
                    const std::vector<std::filesystem::path>& paths = {});

// The text of the quillmere::Error that `action` throws; empty when it
// throws none.
std::string error_of(const std::function<void()>& action);

// Writes bytes to a file, creating parent folders.
void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);
// The names of what a folder holds (UTF-8), sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// Samples as ffmpeg writes them for "-f f32le": little-endian 32-bit floats.
std::string float_bytes(const std::vector<float>& samples);

// The qm_test_child program built beside the test executables.
std::string test_child_path();

// What qm_test_child's "flood N" writes to one stream (tag 'o' for standard
// output, 'e' for standard error): lines "<tag><7 digits>\n" cut to n bytes,
// so that a lost, doubled or reordered chunk shows in a comparison.
inline std::string flood_text(char tag, std::size_t n) {
  std::string text;
  text.reserve(n + 16);
  char line[16];
  for (unsigned i = 0; text.size() < n; ++i) {
    std::snprintf(line, sizeof line, "%c%07u\n", tag, i % 10000000u);
    text += line;
  }
  text.resize(n);
  return text;
}

// The qm_fake_tool program: answers as the QM_FAKE_* variables say.
std::string fake_tool_path();

// Sets an environment variable for the life of the object, then puts the
// old value back.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The ffmpeg and ffprobe the tests run: Debian's natively, the real Windows
// programs under wine (QM_TEST_TOOLS_DIR). Empty when not available.
std::string test_ffmpeg_path();
std::string test_ffprobe_path();

// True inside wine, where a few cases cannot run (see their notes).
bool running_under_wine();

// The small file systems the small_disk fixture mounts beside the build
// (tests/support/small_disk.sh), in this build's spelling: "cheio" is a
// disk to fill, "somente_leitura" a read-only one. Each mounted one holds
// a ".mounted" file; the tests that need them skip themselves otherwise.
std::filesystem::path small_disk();

// Whether the process of that id, a child of this test, still runs, as the
// system sees it: on Linux it is listed under /proc as this process's child
// and is no zombie; on Windows it can be opened and has not ended.
bool child_process_running(long pid);
// Ends that child of this test if it still runs: a test's clean-up after a
// failure, so that nothing it started stays behind.
void end_child_process(long pid);

#ifndef _WIN32
// The text of a file under /proc, empty when the process has gone, also
// while it is read.
std::string read_proc_file(const std::string& path);
#endif

// Makes an audio file with ffmpeg's lavfi sine source: `seconds` long, at
// `rate` Hz with `channels` channels, in the format the extension names.
void make_tone(const std::string& path, double seconds, int rate = 44100, int channels = 2);

}  // namespace quillmere::test
