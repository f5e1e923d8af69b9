#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/error.h"
#include "platform/file_attributes.h"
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

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Opens a folder as well as a file, and a link or junction itself.
constexpr DWORD kOpenEntryItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// A handle closed when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Whether an entry is a link or junction, which names another entry and is
// never entered, rather than a file or folder that merely keeps its data
// elsewhere (a placeholder of a cloud-synchronised folder, say), which is
// what it looks like. A reparse point whose tag reads as 0 cannot be told
// apart and counts as a link.
bool is_link(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag) != 0);
}

// The path the system gives for what `h` is open on ("\\?\C:\..."); empty
// when it gives none.
std::wstring final_path_of(HANDLE h) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                              FILE_NAME_NORMALIZED);
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(n + 1);
  }
}

// Whether `entry`, opened on `path` itself (kOpenEntryItself), is open on
// the entry of that name rather than on what a link there leads to.
// Windows opens a link itself when asked to; under wine a link made on the
// host's side is opened as its target whatever is asked (and deleting
// through it deletes the target), and only the handle's final path, the
// target's, tells. True when the system gives no final path to compare.
bool opened_itself(HANDLE entry, const fs::path& path) {
  const std::wstring own = final_path_of(entry);
  if (own.empty()) return true;
  std::error_code ec;
  const fs::path whole = without_trailing_separator(fs::absolute(path, ec));
  if (ec) return true;
  const Handle folder(CreateFileW(whole.parent_path().c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.valid()) return true;
  std::wstring expected = final_path_of(folder.get());
  if (expected.empty()) return true;
  // The name as the folder lists it: its long form, whatever the spelling.
  std::wstring name = whole.filename().native();
  WIN32_FIND_DATAW data{};
  if (name.find_first_of(L"*?") == std::wstring::npos) {
    HANDLE find =
        FindFirstFileExW(whole.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
      FindClose(find);
      name = data.cFileName;
    }
  }
  if (expected.back() != L'\\') expected += L'\\';
  expected += name;
  return CompareStringOrdinal(own.c_str(), -1, expected.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Opens `path` itself, never what a link there leads to: a handle on a
// link made on the host's side under wine is closed and refused.
HANDLE open_itself(const std::wstring& path, DWORD access, DWORD share) {
  HANDLE h =
      CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, kOpenEntryItself, nullptr);
  if (h != INVALID_HANDLE_VALUE && !opened_itself(h, path)) {
    CloseHandle(h);
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

// Deletes what `entry` is open on (with DELETE access): a file, a link
// itself, or an empty folder.
void delete_through(HANDLE entry) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition);
}

// What is at `path` itself, not followed: its attributes and, for a reparse
// point, its tag (0 when it cannot be read). False when nothing is there.
bool look_at(const std::wstring& path, DWORD& attributes, DWORD& reparse_tag) {
  attributes = GetFileAttributesW(path.c_str());
  reparse_tag = 0;
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // The tag is in the parent folder's listing. Wildcards would make the
  // look-up a search; no real name holds them.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      path.find_first_of(L"*?") == std::wstring::npos) {
    WIN32_FIND_DATAW data{};
    HANDLE find =
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
      FindClose(find);
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        reparse_tag = data.dwReserved0;
      }
    }
  }
  return true;
}

// Clears the read-only attribute, which keeps DeleteFileW from removing a
// file, through a handle on the entry itself: a link's own attribute
// changes, never its target's. Zero times in FILE_BASIC_INFO leave the
// times as they are.
void clear_read_only(const std::wstring& path, DWORD attributes) {
  const Handle entry(open_itself(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll));
  if (!entry.valid()) return;
  constexpr DWORD kSettable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
  FILE_BASIC_INFO info{};
  info.FileAttributes = attributes & kSettable;
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(entry.get(), FileBasicInfo, &info, sizeof info);
}

void remove_entry(const std::wstring& path, DWORD attributes, DWORD reparse_tag);

// Removes everything in the folder `dir`. The listing is read whole and
// closed before its entries go.
void empty_dir(const std::wstring& dir) {
  struct Entry {
    std::wstring path;
    DWORD attributes;
    DWORD reparse_tag;
  };
  std::vector<Entry> entries;
  {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return;
    struct FindCloser {
      HANDLE find;
      ~FindCloser() { FindClose(find); }
    } closer{find};
    do {
      const std::wstring_view name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const DWORD tag =
          (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
      entries.push_back({dir + L"\\" + data.cFileName, data.dwFileAttributes, tag});
    } while (FindNextFileW(find, &data));
  }
  for (const Entry& entry : entries) remove_entry(entry.path, entry.attributes, entry.reparse_tag);
}

// Empties and removes a folder that its parent's listing showed as a real
// one. It is held open without FILE_SHARE_DELETE while its entries go, so
// nobody can rename it away and put a junction in its place meanwhile; what
// the handle shows decides whether it is entered at all.
void remove_real_dir(const std::wstring& path) {
  {
    // Without DELETE access, which would keep the listing from opening it.
    const Handle dir(open_itself(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE));
    if (!dir.valid()) return;
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(dir.get(), FileAttributeTagInfo, &info, sizeof info)) {
      return;
    }
    if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        !is_link(info.FileAttributes, info.ReparseTag)) {
      empty_dir(path);
    }
  }
  const Handle emptied(open_itself(path, DELETE | FILE_READ_ATTRIBUTES, kShareAll));
  if (emptied.valid()) delete_through(emptied.get());
}

void remove_entry(const std::wstring& path, DWORD attributes, DWORD reparse_tag) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !is_link(attributes, reparse_tag)) {
    remove_real_dir(path);
    return;
  }
  // A file, or a link or junction, removed through a handle on the entry
  // itself: a link goes as itself, whatever its target holds. A read-only
  // file cannot even be opened for deleting until it is writable.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) clear_read_only(path, attributes);
  const Handle entry(open_itself(path, DELETE | FILE_READ_ATTRIBUTES, kShareAll));
  if (entry.valid()) delete_through(entry.get());
}

// The volume and file id of what `path` reaches, links followed.
bool identity_of(const fs::path& path, FILE_ID_INFO& id) {
  const Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return false;
  if (GetFileInformationByHandleEx(file.get(), FileIdInfo, &id, sizeof id)) return true;
  // A file system without 128-bit ids: its 64-bit index is unique there.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return false;
  id = FILE_ID_INFO{};
  id.VolumeSerialNumber = info.dwVolumeSerialNumber;
  const ULONGLONG index = (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  std::memcpy(id.FileId.Identifier, &index, sizeof index);
  return true;
}

}  // namespace

void remove_tree_quietly(const fs::path& dir) noexcept {
  try {
    const fs::path target = without_trailing_separator(dir);
    if (!target.has_filename()) return;
    DWORD attributes = 0;
    DWORD reparse_tag = 0;
    if (look_at(target.native(), attributes, reparse_tag)) {
      remove_entry(target.native(), attributes, reparse_tag);
    }
  } catch (...) {
  }
}

bool same_file(const fs::path& a, const fs::path& b) noexcept {
  FILE_ID_INFO ia{};
  FILE_ID_INFO ib{};
  return identity_of(a, ia) && identity_of(b, ib) &&
         ia.VolumeSerialNumber == ib.VolumeSerialNumber &&
         std::memcmp(ia.FileId.Identifier, ib.FileId.Identifier, sizeof ia.FileId.Identifier) == 0;
}

EntryKind entry_kind(const fs::path& path) noexcept {
  try {
    DWORD attributes = 0;
    DWORD reparse_tag = 0;
    const bool found = look_at(path.native(), attributes, reparse_tag);
    if (found && is_link(attributes, reparse_tag)) return EntryKind::link;
    // A folder, a file, a device such as NUL (whose attributes may read as a
    // file's), a link that hides as what it leads to, or nothing: opening it
    // tells.
    const Handle entry(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                   OPEN_EXISTING, kOpenEntryItself, nullptr));
    const bool directory = found && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!entry.valid()) {
      if (!found) return EntryKind::missing;
      return directory ? EntryKind::directory : EntryKind::regular_file;
    }
    if (found && !opened_itself(entry.get(), path)) return EntryKind::link;
    if (directory) return EntryKind::directory;
    if (!found || GetFileType(entry.get()) != FILE_TYPE_DISK) return EntryKind::other;
    return EntryKind::regular_file;
  } catch (...) {
    return EntryKind::missing;
  }
}

void copy_contents_and_times(const fs::path& from, const fs::path& to) {
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
    throw Error("Não foi possível copiar " + quoted(from) + " para " + quoted(to) + ": " +
                win32_error_text(GetLastError()));
  }
  // CopyFileW keeps the modification time; the access time is set here too,
  // from the source as it was before the copy read it.
  WIN32_FILE_ATTRIBUTE_DATA source{};
  if (!GetFileAttributesExW(from.c_str(), GetFileExInfoStandard, &source)) {
    throw Error("Não foi possível ler as datas de " + quoted(from) + ": " +
                win32_error_text(GetLastError()));
  }
  HANDLE h = CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE ||
      !SetFileTime(h, nullptr, &source.ftLastAccessTime, &source.ftLastWriteTime)) {
    const DWORD code = GetLastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    throw Error("Não foi possível ajustar as datas de " + quoted(to) + ": " +
                win32_error_text(code));
  }
  CloseHandle(h);
}

OutputFile::OutputFile(const fs::path& path)
    : path_(path),
      handle_(reinterpret_cast<std::intptr_t>(CreateFileW(path.c_str(), GENERIC_WRITE,
                                                          FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                                          FILE_ATTRIBUTE_NORMAL, nullptr))) {
  if (as_handle(handle_) == INVALID_HANDLE_VALUE) {
    throw Error("Não foi possível criar " + quoted(path) + ": " + win32_error_text(GetLastError()));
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
                  win32_error_text(GetLastError()));
    }
    p += written;
    size -= written;
  }
}

void OutputFile::close() {
  HANDLE h = as_handle(handle_);
  handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  if (!CloseHandle(h)) {
    throw Error("Não foi possível gravar " + quoted(path_) + ": " +
                win32_error_text(GetLastError()));
  }
}

InputFile::InputFile(const fs::path& path)
    : path_(path),
      handle_(reinterpret_cast<std::intptr_t>(CreateFileW(path.c_str(), GENERIC_READ,
                                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                          FILE_ATTRIBUTE_NORMAL, nullptr))) {
  if (as_handle(handle_) == INVALID_HANDLE_VALUE) {
    throw Error("Não foi possível abrir " + quoted(path) + ": " + win32_error_text(GetLastError()));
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
        throw Error("Não foi possível ler " + quoted(path_) + ": " + win32_error_text(code));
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
  throw Error("Não foi possível criar " + quoted(path) + ": " + win32_error_text(code));
}

bool create_new_file_for(const fs::path& path, const fs::path&) {
  // Permissions here come from the folder, inherited as by any new file.
  return create_new_file(path);
}

bool create_new_dir(const fs::path& dir) {
  // CreateDirectoryW fails on anything already there, a link included.
  if (!CreateDirectoryW(dir.c_str(), nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
    throw Error("Não foi possível criar a pasta " + quoted(dir) + ": " + win32_error_text(code));
  }
  // Someone able to write in the parent could have put a junction in its
  // place since.
  const Handle made(CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, kOpenEntryItself, nullptr));
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!made.valid() ||
      !GetFileInformationByHandleEx(made.get(), FileAttributeTagInfo, &info, sizeof info)) {
    throw Error("Não foi possível abrir a pasta " + quoted(dir) + ": " +
                win32_error_text(GetLastError()));
  }
  if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      is_link(info.FileAttributes, info.ReparseTag) || !opened_itself(made.get(), dir)) {
    throw Error("Não foi possível criar a pasta " + quoted(dir) +
                ": em seu lugar apareceu um link ou algo que não é uma pasta.");
  }
  return true;
}

std::optional<fs::path> link_destination(const fs::path& path) {
  // A link at the name is replaced itself, as a rename there does.
  return path;
}

std::optional<fs::path> resolved_path(const fs::path& path) {
  // Without FILE_FLAG_OPEN_REPARSE_POINT the open goes through every link.
  const Handle opened(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!opened.valid()) return std::nullopt;
  std::wstring text = final_path_of(opened.get());
  if (text.empty()) return std::nullopt;
  if (text.starts_with(L"\\\\?\\UNC\\")) {
    text = L"\\" + text.substr(7);
  } else if (text.starts_with(L"\\\\?\\")) {
    text = text.substr(4);
  }
  return fs::path(text);
}

AliasKind make_alias(const fs::path& alias, const fs::path& target) {
  install_file_atomically(target, alias);
  return AliasKind::copy;
}

void replace_file(const fs::path& from, const fs::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw Error("Não foi possível substituir " + quoted(to) + ": " +
                win32_error_text(GetLastError()));
  }
}

bool has_read_only_attribute(const fs::path& path) noexcept {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace quillmere::platform
