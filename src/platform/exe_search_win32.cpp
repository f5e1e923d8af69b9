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

}  // namespace

std::optional<std::string> find_on_path(const std::string& search_name) {
  if (search_name.empty()) return std::nullopt;
  std::string pathext = get_env("PATHEXT").value_or(std::string());
  if (pathext.empty()) pathext = ".COM;.EXE;.BAT;.CMD";
  std::vector<std::string> extensions;
  for (auto& ext : split(pathext, ';')) {
    if (!ext.empty()) extensions.push_back(ext);
  }
  for (auto folder : split(get_env("PATH").value_or(std::string()), ';')) {
    // cmd.exe accepts folders written in quotation marks.
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    if (folder.empty()) continue;
    for (const auto& ext : extensions) {
      const std::string candidate = join(folder, search_name + ext);
      if (is_existing_non_folder(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace quillmere::platform
