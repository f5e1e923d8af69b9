// What the end-to-end tests share: the unpacked portable package, the
// program started from it as a process of its own, its main window seen
// from outside, and the files it leaves.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace quillmere::e2e {

// Generous: every start of a Windows program under wine costs seconds on a
// loaded machine, and ffmpeg is a large one.
inline constexpr int kWindowWaitMs = 60000;
inline constexpr int kJobWaitMs = 120000;

inline constexpr const char* kNoToolStatus = "ffmpeg: não encontrado (instale ou selecione/baixe)";
inline constexpr const char* kSvxLink = "SvxLink (WAV PCM 16-bit, mono, 16000 Hz)";
inline constexpr const char* kEchoLink = "EchoLink (WAV PCM 16-bit, mono, 8000 Hz)";

// Unpacks a zip made by the package target into `into` and returns the
// portable folder it holds ("Quillmere").
std::filesystem::path unpack_package(const std::filesystem::path& zip,
                                     const std::filesystem::path& into);

// The program as its own process. Environment changes apply to the child
// only: a value of nullopt removes the variable. The destructor ends the
// program and any tool it left running, so a failed test leaves nothing.
class Program {
 public:
  Program(const std::filesystem::path& exe,
          const std::map<std::string, std::optional<std::string>>& env_changes = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  DWORD pid() const { return info_.dwProcessId; }
  // The exit status once the process has ended within timeout_ms.
  std::optional<int> wait_exit(int timeout_ms);
  bool running() const;
  void kill();

 private:
  PROCESS_INFORMATION info_{};
};

struct ProcessEntry {
  DWORD pid;
  DWORD parent;
  std::string exe;  // the file name, as the snapshot gives it
};
// Every process of the system, from a toolhelp snapshot.
std::vector<ProcessEntry> processes();
// The processes whose parent is `parent` and whose file name is `exe_name`
// (compared without case).
std::vector<ProcessEntry> children_named(DWORD parent, const std::string& exe_name);
// Ends every ffmpeg.exe and ffprobe.exe that `parent` started.
void kill_tools_of(DWORD parent);

// The main window's controls, told apart by class and creation order, and by
// the text of the buttons.
struct MainWindow {
  HWND window = nullptr;
  HWND input_entry = nullptr, output_entry = nullptr;
  HWND browse = nullptr, play = nullptr, stop = nullptr, choose_output = nullptr;
  HWND select_ffmpeg = nullptr, download = nullptr, convert = nullptr;
  HWND duration = nullptr, start_text = nullptr, end_text = nullptr, tool_status = nullptr;
  HWND start_slider = nullptr, end_slider = nullptr;
  HWND format_list = nullptr, progress = nullptr;

  // Finds the window of `pid` and its controls; fails the test (and returns
  // false) when something a person would see is missing.
  bool attach(DWORD pid, int timeout_ms = kWindowWaitMs);
};

bool enabled(HWND control);
std::string text(HWND control);

// Waits for a control's text to become `wanted`; returns the last text seen.
std::string wait_for_text(HWND control, const std::string& wanted, int timeout_ms = kJobWaitMs);
// Waits for a control to become enabled (or disabled).
bool wait_for_enabled(HWND control, bool wanted, int timeout_ms = kJobWaitMs);

// A box of the program: its title and text, once it shows; pressed away.
struct Box {
  std::string title;
  std::string text;
};
// Waits for a message box titled "OK" or "Erro" of the process, reads it
// and presses OK. Nothing when none came within timeout_ms.
std::optional<Box> take_box(DWORD pid, int timeout_ms = kJobWaitMs);

// Opens a file dialog by pressing `button`, answers it with `path` and
// waits for it to close. Fails the test when the dialog does not behave.
void choose_in_dialog(DWORD pid, HWND button, const std::string& dialog_title,
                      const std::string& path);

// The duration ffprobe reports for a file, in seconds.
double probed_seconds(const std::string& path);

// Lines of a text file, split on CR LF only; `bare_line_feeds` counts the
// line feeds that came without a CR.
std::vector<std::string> crlf_lines(const std::string& text, std::size_t* bare_line_feeds);

std::string utf8(const std::filesystem::path& path);

}  // namespace quillmere::e2e
