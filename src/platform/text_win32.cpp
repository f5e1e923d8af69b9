// UTF-8 and UTF-16 at the Win32 boundary, and text from child processes,
// which write either UTF-8 (ffmpeg) or the ANSI code page (older tools and
// the system's own messages).
#include "platform/text.h"

#include <windows.h>

#include <climits>

#include "platform/error.h"

namespace quillmere::platform {

namespace detail {
// Defined in text_common.cpp.
std::string normalize_line_endings(std::string_view text);
}  // namespace detail

namespace {

int checked_length(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    throw Error("Texto grande demais para ser convertido.");
  }
  return static_cast<int>(size);
}

std::wstring multibyte_to_wide(UINT code_page, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int in_length = checked_length(bytes.size());
  // Malformed input becomes U+FFFD rather than failing: every byte string
  // has a result.
  const int length = MultiByteToWideChar(code_page, 0, bytes.data(), in_length, nullptr, 0);
  if (length <= 0) throw Error("Não foi possível converter o texto.");
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), in_length, wide.data(), length);
  return wide;
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  return multibyte_to_wide(CP_UTF8, utf8);
}

std::string from_wide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int in_length = checked_length(wide.size());
  // A lone surrogate (possible in file names) becomes U+FFFD.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), in_length, nullptr, 0, nullptr, nullptr);
  if (length <= 0) throw Error("Não foi possível converter o texto.");
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), in_length, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string decode_process_output(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return detail::normalize_line_endings(bytes);
  return detail::normalize_line_endings(from_wide(multibyte_to_wide(CP_ACP, bytes)));
}

}  // namespace quillmere::platform
