#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/environment.h"
#include "platform/error.h"
#include "platform/exe_search.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace quillmere::test {

namespace {

std::string unique_suffix() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::ostringstream s;
  s << std::hex << rd() << "-" << counter++;
  return s.str();
}

}  // namespace

TempDir::TempDir(const std::string& name_hint) {
  path_ = fs::temp_directory_path() / platform::path_from_utf8(name_hint + " " + unique_suffix());
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& relative) const {
  return platform::path_to_utf8(path_ / platform::path_from_utf8(relative));
}

void write_file(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  if (!f) throw Error("cannot write " + platform::path_to_utf8(path));
}

std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string test_child_path() {
  const fs::path exe = platform::path_from_utf8(platform::executable_path());
  return platform::path_to_utf8(exe.parent_path() / QM_TEST_CHILD_NAME);
}

std::string fake_tool_path() {
  const fs::path exe = platform::path_from_utf8(platform::executable_path());
  return platform::path_to_utf8(exe.parent_path() / QM_FAKE_TOOL_NAME);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), old_(platform::get_env(name_)) {
  platform::set_env(name_, value);
}

ScopedEnv::~ScopedEnv() { platform::set_env(name_, old_); }

namespace {

std::string test_tool(const std::string& name) {
#ifdef _WIN32
  const auto dir = platform::get_env("QM_TEST_TOOLS_DIR");
  if (!dir || dir->empty()) return {};
  const fs::path p = platform::path_from_utf8(*dir) / platform::path_from_utf8(name + ".exe");
  return fs::exists(p) ? platform::path_to_utf8(p) : std::string();
#else
  return platform::find_on_path(name).value_or(std::string());
#endif
}

}  // namespace

bool running_under_wine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// Looked up once: tests that empty PATH to hide the tools from the program
// still make their audio with them.
std::string test_ffmpeg_path() {
  static const std::string path = test_tool("ffmpeg");
  return path;
}
std::string test_ffprobe_path() {
  static const std::string path = test_tool("ffprobe");
  return path;
}

void make_tone(const std::string& path, double seconds, int rate, int channels) {
  const std::string ffmpeg = test_ffmpeg_path();
  if (ffmpeg.empty()) throw Error("no ffmpeg for the tests");
  std::ostringstream src;
  src.imbue(std::locale::classic());
  src << "sine=frequency=440:sample_rate=" << rate << ":duration=" << seconds;
  const auto result = platform::run_hidden({ffmpeg, "-y", "-hide_banner", "-loglevel", "error",
                                            "-f", "lavfi", "-i", src.str(), "-ac",
                                            std::to_string(channels), path});
  if (result.exit_code != 0) throw Error("ffmpeg could not make a tone: " + result.err);
}

}  // namespace quillmere::test
