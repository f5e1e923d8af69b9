#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "platform/folder_listing.h"
#include "platform/win32_message.h"

namespace fs = std::filesystem;

namespace quillmere::platform {

namespace {

// Whether an entry is a link or junction rather than a file or folder that
// keeps its data elsewhere; the same rule as the other file operations'.
bool is_link(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag) != 0);
}

// The path in its extended-length form ("\\?\C:\...", "\\?\UNC\server\..."),
// which the file functions take at any length, whatever the system's
// long-path setting and the program's manifest say. The form is taken
// literally, so the path is made absolute and normal first (which also
// turns "/" into "\"). Empty when the system cannot make it absolute.
std::wstring extended_path(const fs::path& path) {
  const std::wstring& given = path.native();
  if (given.starts_with(LR"(\\?\)")) return given;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // the size needed, the terminating null included
  }
  if (full.starts_with(LR"(\\.\)")) return full;  // a device: no file to list
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

// What a link's target is, the link followed by opening it.
EntryKind target_kind(const fs::path& path, std::string& unreadable) {
  const std::wstring where = extended_path(path);
  if (where.empty()) {
    unreadable = win32_error_text(GetLastError());
    return EntryKind::missing;
  }
  const HANDLE target = CreateFileW(where.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
      unreadable = win32_error_text(code);
    }
    return EntryKind::missing;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  EntryKind kind = EntryKind::other;
  if (GetFileInformationByHandle(target, &info)) {
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      kind = EntryKind::directory;
    } else if (GetFileType(target) == FILE_TYPE_DISK) {
      kind = EntryKind::regular_file;
    }
  } else {
    unreadable = win32_error_text(GetLastError());
  }
  CloseHandle(target);
  return kind;
}

}  // namespace

FolderListing list_folder(const fs::path& dir) {
  FolderListing listing;
  std::wstring pattern = extended_path(dir);
  if (pattern.empty()) {
    listing.unreadable = win32_error_text(GetLastError());
    return listing;
  }
  if (!pattern.ends_with(L'\\')) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // The root of an empty drive has not even "." and "..".
    if (code != ERROR_FILE_NOT_FOUND) listing.unreadable = win32_error_text(code);
    return listing;
  }
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderEntry entry;
    entry.path = dir / fs::path(std::wstring(name));
    // The tag of a reparse point is in the listing itself.
    const DWORD tag =
        (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
    if (is_link(data.dwFileAttributes, tag)) {
      entry.kind = EntryKind::link;
      entry.target = target_kind(entry.path, entry.unreadable);
    } else {
      entry.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                       ? EntryKind::directory
                       : EntryKind::regular_file;
      entry.target = entry.kind;
    }
    listing.entries.push_back(std::move(entry));
  } while (FindNextFileW(find, &data));
  const DWORD code = GetLastError();
  if (code != ERROR_NO_MORE_FILES) listing.unreadable = win32_error_text(code);
  FindClose(find);
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
  return listing;
}

EntryKind followed_kind(const fs::path& path) noexcept {
  try {
    std::string unreadable;
    const EntryKind kind = target_kind(path, unreadable);
    return unreadable.empty() ? kind : EntryKind::other;
  } catch (...) {
    return EntryKind::other;
  }
}

}  // namespace quillmere::platform
