#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "platform/environment.h"
#include "platform/exe_search.h"

namespace quillmere::platform {

namespace {

bool is_executable_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> find_on_path(const std::string& search_name) {
  if (search_name.empty()) return std::nullopt;
  // With no PATH at all the shell falls back to the system's default list.
  const std::string path = get_env("PATH").value_or("/bin:/usr/bin");
  std::string_view rest = path;
  for (;;) {
    const size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    // An empty entry means the current folder, as in the shell.
    if (folder.empty()) folder = ".";
    const std::string candidate =
        folder.back() == '/' ? folder + search_name : folder + "/" + search_name;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace quillmere::platform
