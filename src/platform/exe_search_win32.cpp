#include <windows.h>

#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "platform/exe_search.h"
#include "platform/text.h"

namespace quillmere::platform {

namespace {

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (;;) {
    const size_t at = text.find(separator);
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool is_existing_non_folder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string join(const std::string& folder, const std::string& name) {
  const char last = folder.back();
  if (last == '\\' || last == '/' || last == ':') return folder + name;
  return folder + "\\" + name;
}

bool same_name(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The entries of `folder` that are not folders and whose names start with
// `name`: one listing of the folder instead of one look-up per extension.
// Under wine each look-up of a name that is not there reads the whole
// folder (it matches names without regard to case), and a system folder
// holds hundreds of files.
std::vector<std::wstring> files_starting_with(const std::string& folder,
                                              const std::string& name) {
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileExW(to_wide(join(folder, name + "*")).c_str(), FindExInfoBasic,
                                   &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      found.emplace_back(entry.cFileName);
    }
  } while (FindNextFileW(search, &entry) != FALSE);
  FindClose(search);
  return found;
}

}  // namespace

std::optional<std::string> find_on_path(const std::string& search_name) {
  if (search_name.empty()) return std::nullopt;
  std::string pathext = get_env("PATHEXT").value_or(std::string());
  if (pathext.empty()) pathext = ".COM;.EXE;.BAT;.CMD";
  std::vector<std::string> extensions;
  for (auto& ext : split(pathext, ';')) {
    if (!ext.empty()) extensions.push_back(ext);
  }
  // A bare name is looked for in a listing of each folder; a name with a
  // wildcard or a folder part in it, one candidate at a time.
  const bool listable = search_name.find_first_of("*?\\/:") == std::string::npos;
  for (auto folder : split(get_env("PATH").value_or(std::string()), ';')) {
    // cmd.exe accepts folders written in quotation marks.
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    if (folder.empty()) continue;
    if (listable) {
      const std::vector<std::wstring> files = files_starting_with(folder, search_name);
      for (const auto& ext : extensions) {
        const std::wstring wanted = to_wide(search_name + ext);
        for (const auto& file : files) {
          if (same_name(file, wanted)) return join(folder, search_name + ext);
        }
      }
      continue;
    }
    for (const auto& ext : extensions) {
      const std::string candidate = join(folder, search_name + ext);
      if (is_existing_non_folder(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace quillmere::platform
