/*
 * Helpers the end-to-end tests share. They unpack the package zip, start the program as a child
 * process with an edited environment, and find its ffmpeg and ffprobe children through toolhelp
 * snapshots so they can be ended. They also locate the main window's controls by class, position
 * and caption. Every wait polls every 50 ms until its timeout, so a timeout of 0 still looks once.
 * A Program's destructor ends the tools before the program itself, and MainWindow::attach must
 * succeed before its handles are used.
 */
#include "e2e_support.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <sstream>
#include <thread>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tools/zip_reader.h"
#include "win_driver.h"

namespace fs = std::filesystem;

namespace quillmere::e2e {

namespace {

void pause_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Lowercases each character on its own, so "Path" and "PATH" both fold to "path" and compare
// equal, as Windows treats variable names.
std::wstring folded(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// The caller's environment block with the changes applied, for
// CreateProcessW. Names compare without case, as Windows does.
std::wstring environment_block(const std::map<std::string, std::optional<std::string>>& changes) {
  // Keyed by the folded name; the value keeps the name as given and its new value, or nullopt to
  // remove it. Two changes whose names fold alike keep only the one iterated last.
  std::map<std::wstring, std::pair<std::wstring, std::optional<std::wstring>>> wanted;
  for (const auto& [name, value] : changes) {
    std::optional<std::wstring> wide_value;
    if (value) wide_value = platform::to_wide(*value);
    wanted[folded(platform::to_wide(name))] = {platform::to_wide(name), wide_value};
  }
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  // The block is a run of NUL-terminated strings closed by an empty one, so the loop ends at the
  // first empty entry.
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring line = entry;
    // Entries such as "=C:=C:\\" start with '=' and are kept as they are.
    const auto eq = line.find(L'=', 1);
    const std::wstring name = eq == std::wstring::npos ? line : line.substr(0, eq);
    // Every variable named in the changes is dropped here, whether it is set or removed; the set
    // ones are appended below. For example, {"PATH", ""} drops "Path=..." and adds "PATH=".
    if (wanted.count(folded(name)) != 0) continue;
    block += line;
    block += L'\0';
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& [key, change] : wanted) {
    // A nullopt value means removal, so the variable is not written back.
    if (!change.second) continue;
    block += change.first + L"=" + *change.second;
    block += L'\0';
  }
  // The last entry already ends in NUL, so this second NUL closes the block as CreateProcessW
  // expects.
  block += L'\0';
  return block;
}

}  // namespace

std::string utf8(const fs::path& path) {
  return platform::path_to_utf8(path);
}

// Extracts every entry and returns into/"Quillmere" without checking that the zip held that
// folder.
fs::path unpack_package(const fs::path& zip, const fs::path& into) {
  tools::ZipReader reader(zip);
  for (std::size_t i = 0; i < reader.names().size(); ++i) reader.extract(i, into);
  return into / "Quillmere";
}

Program::Program(const fs::path& exe,
                 const std::map<std::string, std::optional<std::string>>& env_changes) {
  // Quoted so that a path with spaces, such as "Cópia Portátil", stays one argument.
  std::wstring command_line = L"\"" + exe.wstring() + L"\"";
  std::wstring environment = environment_block(env_changes);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Started from the folder a person would double-click in.
  const std::wstring folder = exe.parent_path().wstring();
  // CREATE_UNICODE_ENVIRONMENT is needed because the block holds wide characters; the exe's folder
  // becomes the current directory.
  if (!CreateProcessW(exe.wstring().c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &startup,
                      &info_)) {
    ADD_FAILURE() << "cannot start " << utf8(exe) << " (error " << GetLastError() << ")";
    // Zeroed so that the destructor, wait_exit and running all treat the program as never started.
    info_ = {};
  }
}

Program::~Program() {
  if (info_.hProcess == nullptr) return;
  kill();
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

std::optional<int> Program::wait_exit(int timeout_ms) {
  if (info_.hProcess == nullptr) return std::nullopt;
  // A timeout or a wait failure gives nullopt; wait_exit(0) on a running program returns nullopt
  // at once.
  if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return static_cast<int>(code);
}

bool Program::running() const {
  // A zero timeout makes this a non-blocking check: WAIT_TIMEOUT means the process has not yet
  // ended.
  return info_.hProcess != nullptr && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

void Program::kill() {
  if (info_.hProcess == nullptr) return;
  // Its tools first: once it has gone, nothing names them as its children.
  kill_tools_of(info_.dwProcessId);
  if (running()) {
    // Exit code 99 marks a forced end; the wait of up to 10 s lets the handle signal before it is
    // closed.
    TerminateProcess(info_.hProcess, 99);
    WaitForSingleObject(info_.hProcess, 10000);
  }
}

std::vector<ProcessEntry> processes() {
  std::vector<ProcessEntry> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  // Process32FirstW requires dwSize to be set before the first call.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    found.push_back(
        {entry.th32ProcessID, entry.th32ParentProcessID, platform::from_wide(entry.szExeFile)});
  }
  CloseHandle(snapshot);
  return found;
}

std::vector<ProcessEntry> children_named(DWORD parent, const std::string& exe_name) {
  std::vector<ProcessEntry> found;
  const std::wstring wanted = folded(platform::to_wide(exe_name));
  for (const ProcessEntry& p : processes()) {
    if (p.parent != parent) continue;
    // The snapshot may give the bare name or a full path.
    std::wstring name = folded(platform::to_wide(p.exe));
    // Keeps only the file name, so "C:\\bin\\FFMPEG.EXE" folds to "ffmpeg.exe" and matches.
    const auto slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name = name.substr(slash + 1);
    if (name == wanted) found.push_back(p);
  }
  return found;
}

void kill_tools_of(DWORD parent) {
  for (const char* tool : {"ffmpeg.exe", "ffprobe.exe"}) {
    for (const ProcessEntry& p : children_named(parent, tool)) {
      // A tool that ended meanwhile cannot be opened and is skipped.
      if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p.pid)) {
        TerminateProcess(h, 99);
        WaitForSingleObject(h, 10000);
        CloseHandle(h);
      }
    }
  }
}

bool enabled(HWND control) {
  return IsWindowEnabled(control) != FALSE;
}
std::string text(HWND control) {
  return test::window_text(control);
}

bool MainWindow::attach(DWORD pid, int timeout_ms) {
  window = test::wait_for_process_window(pid, L"QuillmereWindow", "Quillmere", timeout_ms);
  if (window == nullptr) {
    ADD_FAILURE() << "the main window did not show";
    return false;
  }
  const std::vector<HWND> children = test::child_windows(window);
  std::vector<HWND> edits, sliders;
  // Controls are told apart by the order test::child_windows returns them in, so neighbours such
  // as labels are found by their index.
  for (std::size_t i = 0; i < children.size(); ++i) {
    HWND child = children[i];
    const std::string cls = test::class_name(child);
    const auto next = [&]() -> HWND { return i + 1 < children.size() ? children[i + 1] : nullptr; };
    if (cls == "Edit") edits.push_back(child);
    if (cls == "msctls_trackbar32") {
      sliders.push_back(child);
      // Each slider's time text is the label right after it.
      (sliders.size() == 1 ? start_text : end_text) = next();
    }
    if (cls == "ComboBox") format_list = child;
    if (cls == "msctls_progress32") progress = child;
    if (cls != "Button") continue;
    const std::string caption = test::window_text(child);
    if (caption == "Procurar...") browse = child;
    if (caption == "Play") play = child;
    if (caption == "Parar") {
      stop = child;
      duration = next();  // the duration label follows the preview buttons
    }
    if (caption == "Escolher...") choose_output = child;
    if (caption == "Selecionar ffmpeg.exe") {
      select_ffmpeg = child;
      // At index 0 there is no preceding control, so the status stays null and is reported below.
      tool_status = i > 0 ? children[i - 1] : nullptr;  // the status line precedes it
    }
    if (caption == "Baixar ffmpeg") download = child;
    if (caption == "Converter") convert = child;
  }
  // The edits and sliders are assigned only when exactly two are found; otherwise they stay null
  // and are reported as missing.
  if (edits.size() == 2) {
    input_entry = edits[0];
    output_entry = edits[1];
  }
  if (sliders.size() == 2) {
    start_slider = sliders[0];
    end_slider = sliders[1];
  }
  const std::pair<const char*, HWND> wanted[] = {{"input entry", input_entry},
                                                 {"output entry", output_entry},
                                                 {"Procurar...", browse},
                                                 {"Play", play},
                                                 {"Parar", stop},
                                                 {"Escolher...", choose_output},
                                                 {"Selecionar ffmpeg.exe", select_ffmpeg},
                                                 {"Baixar ffmpeg", download},
                                                 {"Converter", convert},
                                                 {"duration label", duration},
                                                 {"start time", start_text},
                                                 {"end time", end_text},
                                                 {"tool status line", tool_status},
                                                 {"start slider", start_slider},
                                                 {"end slider", end_slider},
                                                 {"format list", format_list},
                                                 {"progress bar", progress}};
  bool complete = true;
  for (const auto& [name, hwnd] : wanted) {
    if (hwnd == nullptr) {
      ADD_FAILURE() << "no " << name << " in the main window";
      complete = false;
    }
  }
  // Labels found by position are checked to be Static, which catches a shift in the control order.
  for (HWND label : {duration, start_text, end_text, tool_status}) {
    if (label != nullptr && test::class_name(label) != "Static") {
      ADD_FAILURE() << "a label was expected where the control of class " << test::class_name(label)
                    << " stands";
      complete = false;
    }
  }
  return complete;
}

std::string wait_for_text(HWND control, const std::string& wanted, int timeout_ms) {
  std::string seen;
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    seen = text(control);
    // The last text seen is returned even on timeout, so an EXPECT_EQ on the result shows what the
    // control held instead.
    if (seen == wanted) return seen;
    pause_ms(50);
  }
  return seen;
}

bool wait_for_enabled(HWND control, bool wanted, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    if (enabled(control) == wanted) return true;
    pause_ms(50);
  }
  return false;
}

std::optional<Box> take_box(DWORD pid, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    // "OK" is checked before "Erro". Pressing the box away keeps it from blocking the program or
    // the next wait.
    for (const char* title : {"OK", "Erro"}) {
      if (HWND box = test::find_process_window(pid, L"#32770", title)) {
        Box seen{title, test::message_box_text(box)};
        test::press_ok(box);
        return seen;
      }
    }
    pause_ms(50);
  }
  return std::nullopt;
}

void choose_in_dialog(DWORD pid, HWND button, const std::string& dialog_title,
                      const std::string& path) {
  test::click(button);
  HWND dialog = test::wait_for_process_window(pid, L"#32770", dialog_title, kWindowWaitMs);
  // A failed ASSERT here leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  ASSERT_NE(dialog, nullptr) << "no dialog \"" << dialog_title << "\"";
  ASSERT_TRUE(test::answer_file_dialog(dialog, path))
      << "the dialog \"" << dialog_title << "\" has no file name field";
  // Polls until the dialog window no longer exists or kWindowWaitMs has passed.
  for (int waited = 0; waited < kWindowWaitMs && IsWindow(dialog); waited += 50) pause_ms(50);
  ASSERT_FALSE(IsWindow(dialog)) << "the dialog \"" << dialog_title << "\" did not close";
}

double probed_seconds(const std::string& path) {
  // With these options ffprobe prints only the number, such as "6.500000".
  const auto result =
      platform::run_hidden({test::test_ffprobe_path(), "-v", "error", "-show_entries",
                            "format=duration", "-of", "default=noprint_wrappers=1:nokey=1", path});
  std::istringstream in(result.out);
  // The classic locale makes '.' the decimal point whatever the machine's locale is; if parsing
  // fails, 0 is returned.
  in.imbue(std::locale::classic());
  double seconds = 0;
  in >> seconds;
  return seconds;
}

std::vector<std::string> crlf_lines(const std::string& content, std::size_t* bare_line_feeds) {
  std::vector<std::string> lines;
  std::size_t bare = 0;
  std::string line;
  for (std::size_t i = 0; i < content.size(); ++i) {
    // Only CR followed by LF ends a line; a bare CR or LF stays in the line. "a\r\nb\nc" gives "a"
    // and "b\nc", with one bare line feed.
    if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      if (content[i] == '\n') ++bare;
      line += content[i];
    }
  }
  // A final line without CR LF is kept, but a file that ends in CR LF adds no empty last line.
  if (!line.empty()) lines.push_back(line);
  if (bare_line_feeds != nullptr) *bare_line_feeds = bare;
  return lines;
}

}  // namespace quillmere::e2e
