#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <atomic>
#include <mutex>

#include "platform/console.h"
#include "platform/text.h"
#include "platform/win32_message.h"

namespace quillmere::platform {

std::vector<std::string> utf8_arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(from_wide(wide[i]));
  if (wide != nullptr) LocalFree(wide);
  return args;
}

namespace {

HANDLE handle_of(Stream stream) {
  return GetStdHandle(stream == Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

bool is_terminal(Stream stream) {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(stream), &mode) != FALSE;
}

std::optional<std::string> write_text(Stream stream, std::string_view utf8) {
  const HANDLE h = handle_of(stream);
  // A program started without that stream: there is no one to tell.
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return std::nullopt;
  DWORD done = 0;
  if (is_terminal(stream)) {
    // A console shows UTF-16 whatever its code page.
    const std::wstring wide = to_wide(utf8);
    if (!WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr)) {
      return win32_error_text(GetLastError());
    }
    return std::nullopt;
  }
  while (!utf8.empty()) {
    if (!WriteFile(h, utf8.data(), static_cast<DWORD>(utf8.size()), &done, nullptr)) {
      return win32_error_text(GetLastError());
    }
    // A write that takes nothing without an error would repeat for ever.
    if (done == 0) return win32_error_text(ERROR_WRITE_FAULT);
    utf8.remove_prefix(done);
  }
  return std::nullopt;
}

namespace {

std::function<void()>* interrupt_handler = nullptr;
std::once_flag interrupt_once;

BOOL WINAPI console_event(DWORD) {
  // Runs on a thread the system makes for it.
  std::call_once(interrupt_once, [] { (*interrupt_handler)(); });
  // Handled: for a closed console window the system ends the process once
  // this returns, and the handler above has already stopped the work.
  return TRUE;
}

}  // namespace

void on_interrupt(std::function<void()> handler) {
  interrupt_handler = new std::function<void()>(std::move(handler));
  SetConsoleCtrlHandler(console_event, TRUE);
}

}  // namespace quillmere::platform
