#include <windows.h>

#include <system_error>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/file_ops_internal.h"
#include "platform/paths.h"
#include "platform/win32_message.h"

namespace fs = std::filesystem;

namespace quillmere::platform {

namespace {

std::string quoted(const fs::path& path) {
  return "\"" + path_to_utf8(path) + "\"";
}
HANDLE as_handle(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

}  // namespace

void copy_file_with_times(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) {
    throw Error("Não foi possível copiar " + quoted(from) + " para " + quoted(to) +
                ": origem e destino são o mesmo arquivo.");
  }
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
    throw Error("Não foi possível copiar " + quoted(from) + " para " + quoted(to) + ": " +
                win32_message(GetLastError()));
  }
  // CopyFileW keeps the modification time; the access time is set here too,
  // from the source as it was before the copy read it.
  WIN32_FILE_ATTRIBUTE_DATA source{};
  if (!GetFileAttributesExW(from.c_str(), GetFileExInfoStandard, &source)) {
    throw Error("Não foi possível ler as datas de " + quoted(from) + ": " +
                win32_message(GetLastError()));
  }
  HANDLE h = CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE ||
      !SetFileTime(h, nullptr, &source.ftLastAccessTime, &source.ftLastWriteTime)) {
    const DWORD code = GetLastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    throw Error("Não foi possível ajustar as datas de " + quoted(to) + ": " + win32_message(code));
  }
  CloseHandle(h);
}

OutputFile::OutputFile(const fs::path& path)
    : path_(path),
      handle_(reinterpret_cast<std::intptr_t>(CreateFileW(path.c_str(), GENERIC_WRITE,
                                                          FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                                          FILE_ATTRIBUTE_NORMAL, nullptr))) {
  if (as_handle(handle_) == INVALID_HANDLE_VALUE) {
    throw Error("Não foi possível criar " + quoted(path) + ": " + win32_message(GetLastError()));
  }
}

OutputFile::~OutputFile() {
  if (as_handle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(as_handle(handle_));
}

void OutputFile::write(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(as_handle(handle_), p, chunk, &written, nullptr)) {
      throw Error("Não foi possível gravar " + quoted(path_) + ": " +
                  win32_message(GetLastError()));
    }
    p += written;
    size -= written;
  }
}

void OutputFile::close() {
  HANDLE h = as_handle(handle_);
  handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  if (!CloseHandle(h)) {
    throw Error("Não foi possível gravar " + quoted(path_) + ": " + win32_message(GetLastError()));
  }
}

InputFile::InputFile(const fs::path& path)
    : path_(path),
      handle_(reinterpret_cast<std::intptr_t>(CreateFileW(path.c_str(), GENERIC_READ,
                                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                          FILE_ATTRIBUTE_NORMAL, nullptr))) {
  if (as_handle(handle_) == INVALID_HANDLE_VALUE) {
    throw Error("Não foi possível abrir " + quoted(path) + ": " + win32_message(GetLastError()));
  }
  LARGE_INTEGER size{};
  if (GetFileType(as_handle(handle_)) != FILE_TYPE_DISK ||
      !GetFileSizeEx(as_handle(handle_), &size)) {
    CloseHandle(as_handle(handle_));
    handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    throw Error("Não foi possível abrir " + quoted(path) + ": não é um arquivo comum.");
  }
  size_ = static_cast<std::uint64_t>(size.QuadPart);
}

InputFile::~InputFile() {
  if (as_handle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(as_handle(handle_));
}

void InputFile::read_at(std::uint64_t offset, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(as_handle(handle_), p, chunk, &got, &at)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF)
        got = 0;
      else
        throw Error("Não foi possível ler " + quoted(path_) + ": " + win32_message(code));
    }
    if (got == 0) throw Error("O arquivo " + quoted(path_) + " terminou antes do esperado.");
    p += got;
    size -= got;
    offset += got;
  }
}

}  // namespace quillmere::platform

namespace quillmere::platform {

bool create_new_file(const fs::path& path) {
  // CREATE_NEW fails on anything already there; FILE_FLAG_OPEN_REPARSE_POINT
  // keeps a link in the way from being followed.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return true;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return false;
  throw Error("Não foi possível criar " + quoted(path) + ": " + win32_message(code));
}

void replace_file(const fs::path& from, const fs::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw Error("Não foi possível substituir " + quoted(to) + ": " + win32_message(GetLastError()));
  }
}

}  // namespace quillmere::platform
