/*
 * Supplies the shared helpers the tests build on: scratch folders, planted links, files read and
 * written whole, environment overrides, child-process checks and generated audio. Most helpers are
 * free functions that keep no state between calls, except the two cached tool paths and the
 * counter behind folder names. On Windows several of them detect wine and take a different route,
 * reaching the host through its /bin/sh or its path names. Tone making depends on the ffmpeg that
 * test_tool finds, and run_host_shell under wine depends on TempDir, host_path and read_file.
 */
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "platform/environment.h"
#include "platform/error.h"
#include "platform/exe_search.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace quillmere::test {

namespace {

std::string unique_suffix() {
  // The counter keeps names distinct within one process even if random_device gives the same value
  // twice, e.g. "1a2b-0" then "1a2b-1".
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::ostringstream s;
  s << std::hex << rd() << "-" << counter++;
  return s.str();
}

}  // namespace

TempDir::TempDir(const std::string& name_hint) {
  // The hint and suffix are joined with a space, so every folder name carries a blank.
  path_ = fs::temp_directory_path() / platform::path_from_utf8(name_hint + " " + unique_suffix());
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // Never through a link a test planted inside.
  platform::remove_tree_quietly(path_);
}

std::string TempDir::file(const std::string& relative) const {
  // For example, file("a/b.txt") gives the folder's UTF-8 path followed by a/b.txt, with no check
  // that it exists.
  return platform::path_to_utf8(path_ / platform::path_from_utf8(relative));
}

#ifdef _WIN32
namespace {

// The mount-point form of the reparse data, which MinGW's headers leave
// out: a junction's target in its "\??\" form, then the same for display.
struct MountPointReparse {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
  wchar_t names[1024];
};

// Builds the junction as an empty folder that then gets mount-point reparse data, and removes that
// folder again if the data is refused.
bool make_junction(const fs::path& link, const fs::path& target) {
  const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
  const std::wstring print = fs::absolute(target).wstring();
  // Both names and a NUL after each must fit in the 1024 wide characters of names.
  if (substitute.size() + print.size() + 2 > 1024) return false;
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Zero-initialising the struct supplies the NUL after each name.
  MountPointReparse data{};
  data.tag = IO_REPARSE_TAG_MOUNT_POINT;
  const auto bytes = [](const std::wstring& text) { return static_cast<WORD>(text.size() * 2); };
  data.substitute_offset = 0;
  data.substitute_length = bytes(substitute);
  data.print_offset = static_cast<WORD>(bytes(substitute) + 2);
  data.print_length = bytes(print);
  std::copy(substitute.begin(), substitute.end(), data.names);
  std::copy(print.begin(), print.end(), data.names + substitute.size() + 1);
  // The leading 8 counts the four offset and length fields, and the trailing 2 counts the print
  // name's NUL. Example: a 7-character substitute gives 14 bytes and print_offset 16, a
  // 3-character print name gives 6 bytes, so data_length is 8+16+6+2 = 32.
  data.data_length = static_cast<WORD>(8 + data.print_offset + data.print_length + 2);
  DWORD returned = 0;
  // The extra 8 covers tag, data_length and reserved, which data_length does not count, so 32
  // becomes a 40-byte buffer.
  const BOOL made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &data, 8 + data.data_length,
                                    nullptr, 0, &returned, nullptr);
  CloseHandle(h);
  if (!made) RemoveDirectoryW(link.c_str());
  return made != FALSE;
}

}  // namespace
#endif

bool plant_link(const fs::path& link, const fs::path& target, bool junction) {
  // is_directory follows the target, so a missing target is linked as a file.
  const bool folder = fs::is_directory(target);
#ifdef _WIN32
  const DWORD kind = folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  const bool made =
      junction ? folder && make_junction(link, target)
               : CreateSymbolicLinkW(link.c_str(), fs::absolute(target).c_str(),
                                     kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != FALSE;
  // Some systems answer success and make nothing: only a reparse point
  // there is a link.
  const DWORD attributes = GetFileAttributesW(link.c_str());
  return made && attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  // POSIX has no junctions, so asking for one always fails here.
  if (junction) return false;
  std::error_code ec;
  if (folder) {
    // The target text is stored as given, relative or not, while the Windows branch makes it
    // absolute first.
    fs::create_directory_symlink(target, link, ec);
  } else {
    fs::create_symlink(target, link, ec);
  }
  return !ec;
#endif
}

#ifdef _WIN32
namespace {

// `text` as one word of the shell, in single quotes.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Ends the quote, adds an escaped quote and reopens, so it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The host's name for a Windows path, from wine's own export; empty
// outside wine.
std::string host_path(const fs::path& path) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  const auto unix_name = kernel32 ? reinterpret_cast<UnixName>(reinterpret_cast<void*>(
                                        GetProcAddress(kernel32, "wine_get_unix_file_name")))
                                  : nullptr;
  // Without that export, as on Windows itself, there is no host name.
  if (unix_name == nullptr) return {};
  char* name = unix_name(fs::absolute(path).c_str());
  if (name == nullptr) return {};
  std::string text = name;
  HeapFree(GetProcessHeap(), 0, name);
  return text;
}

}  // namespace

// Wine starts a host program but neither waits for it nor returns its
// status: the script writes its status to a file, which appears whole
// (renamed into place) when it ends.
bool run_host_shell(const std::string& script, const std::vector<fs::path>& paths) {
  if (!running_under_wine()) return false;
  const TempDir dir("host_shell");
  const std::string here = host_path(dir.path());
  if (here.empty()) return false;
  // set -- turns the quoted host paths into the script's "$1", "$2" and so on.
  std::string body = "set --";
  for (const fs::path& path : paths) body += " " + shell_quoted(host_path(path));
  // The script runs in a subshell, so an exit inside it still lets the status line and the rename
  // run.
  body += "\n(\n" + script + "\n)\necho $? > " + shell_quoted(here + "/status.tmp") + "\nmv " +
          shell_quoted(here + "/status.tmp") + " " + shell_quoted(here + "/status") + "\n";
  write_file(dir.path() / "script.sh", body);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command =
      L"/bin/sh \"" + platform::path_from_utf8(here + "/script.sh").wstring() + L"\"";
  // The shell is started by its Windows spelling, while its command line names the script by the
  // host spelling.
  if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const fs::path status = dir.path() / "status";
  // Polls up to 600 times at 50 ms, about 30 seconds; if no status appears, the comparison below
  // fails.
  for (int waited = 0; waited < 600 && !fs::exists(status); ++waited) Sleep(50);
  return read_file(status) == "0\n";
}
#else
bool run_host_shell(const std::string& script, const std::vector<fs::path>& paths) {
  // The word "sh" becomes $0, so the paths that follow start at $1, as on the wine side.
  std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh"};
  for (const fs::path& path : paths) argv.push_back(path.string());
  return platform::run_hidden(argv).exit_code == 0;
}
#endif

std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

void write_file(const fs::path& path, const std::string& bytes) {
  // A bare file name has no parent, so nothing is created for it.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  if (!f) throw Error("cannot write " + platform::path_to_utf8(path));
}

std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened gives empty text rather than an error.
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(platform::path_to_utf8(entry.path().filename()));
  }
  // Sorted because directory order is up to the file system, so tests can compare against a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string float_bytes(const std::vector<float>& samples) {
  std::string bytes;
  for (const float s : samples) {
    std::uint32_t u = 0;
    std::memcpy(&u, &s, sizeof u);
    // Emits the low byte first whatever the host's byte order; 1.0f, bits 0x3F800000, becomes 00
    // 00 80 3F.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((u >> (8 * i)) & 0xFF);
  }
  return bytes;
}

std::string test_child_path() {
  const fs::path exe = platform::path_from_utf8(platform::executable_path());
  // Looked up beside the running test executable, not on PATH.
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

ScopedEnv::~ScopedEnv() {
  platform::set_env(name_, old_);
}

namespace {

std::string test_tool(const std::string& name) {
#ifdef _WIN32
  // Under Windows the tools come only from this folder, with ".exe" appended; empty when it is
  // unset or the file is missing.
  const auto dir = platform::get_env("QM_TEST_TOOLS_DIR");
  if (!dir || dir->empty()) return {};
  const fs::path p = platform::path_from_utf8(*dir) / platform::path_from_utf8(name + ".exe");
  return fs::exists(p) ? platform::path_to_utf8(p) : std::string();
#else
  return platform::find_on_path(name).value_or(std::string());
#endif
}

}  // namespace

fs::path small_disk() {
#ifdef _WIN32
  std::string where = "Z:" QM_SMALL_DISK_DIR;
  // A build path /a/b becomes Z:\a\b.
  std::replace(where.begin(), where.end(), '/', '\\');
  return platform::path_from_utf8(where);
#else
  return platform::path_from_utf8(QM_SMALL_DISK_DIR);
#endif
}

bool running_under_wine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Only wine's ntdll exports wine_get_version.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

#ifndef _WIN32
std::string read_proc_file(const std::string& path) {
  // Plain reads: a process may end while its file is read, which the
  // streams of the library report by throwing.
  std::string text;
  // O_CLOEXEC keeps the descriptor from passing to a child started at the same moment.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // End of file and a read error both stop the loop, leaving whatever text was read so far.
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}
#endif

bool child_process_running(long pid) {
#ifdef _WIN32
  HANDLE process =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // A zero wait returns WAIT_TIMEOUT only while the process has not ended.
  if (process == nullptr) return false;  // gone, and nobody holds it
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
#else
  // /proc/<pid>/stat: "pid (name) state ppid ...", the name in parentheses
  // and possibly holding blanks and parentheses itself.
  const std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
  // rfind finds the last parenthesis, so in "12 (a) b) S 40 ..." the rest is " S 40", giving state
  // S and parent 40.
  const std::size_t name_end = stat.rfind(')');
  // An empty read, from a process already gone, has no parenthesis.
  if (name_end == std::string::npos) return false;
  std::istringstream rest(stat.substr(name_end + 1));
  char state = 0;
  long parent = 0;
  rest >> state >> parent;
  // A process that is not this one's child, zombies (Z) and dead ones (X) all count as not
  // running.
  return parent == static_cast<long>(::getpid()) && state != 'Z' && state != 'X';
#endif
}

void end_child_process(long pid) {
  // The check first means a pid that is not a running child of this test is never signalled.
  if (!child_process_running(pid)) return;
#ifdef _WIN32
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
    TerminateProcess(process, 1);
    CloseHandle(process);
  }
#else
  ::kill(static_cast<pid_t>(pid), SIGKILL);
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
  // The classic locale keeps the decimal point a dot, so 1.5 seconds is written as duration=1.5.
  src.imbue(std::locale::classic());
  src << "sine=frequency=440:sample_rate=" << rate << ":duration=" << seconds;
  const std::vector<std::string> argv = {
      ffmpeg,    "-y",  "-hide_banner",           "-loglevel", "error", "-f", "lavfi", "-i",
      src.str(), "-ac", std::to_string(channels), path};
  // Under wine on a loaded machine a start now and then fails with
  // "Internal error"; the audio a test needs is worth another try.
  for (int attempt = 1;; ++attempt) {
    try {
      const auto result = platform::run_hidden(argv);
      if (result.exit_code != 0) throw Error("ffmpeg could not make a tone: " + result.err);
      return;
    } catch (const Error&) {
      // Both a nonzero exit and an Error from run_hidden count as a failed attempt; the third
      // failure is passed on.
      if (attempt == 3) throw;
    }
  }
}

}  // namespace quillmere::test
