#include <windows.h>

#include <vector>

#include "platform/environment.h"
#include "platform/text.h"

namespace quillmere::platform {

// The Win32 environment block, not the C runtime's copy of it: children and
// SetEnvironmentVariableW see the same values.
std::optional<std::string> get_env(const std::string& name) {
  const std::wstring wide_name = to_wide(name);
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::vector<wchar_t> buffer(size);
  DWORD written = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(), size);
  if (written >= size) return std::nullopt;  // changed under our feet
  return from_wide(std::wstring_view(buffer.data(), written));
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_name = to_wide(name);
  if (value) {
    SetEnvironmentVariableW(wide_name.c_str(), to_wide(*value).c_str());
  } else {
    SetEnvironmentVariableW(wide_name.c_str(), nullptr);
  }
}

std::string executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return from_wide(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

// As the C runtime and most programs see it: USERPROFILE, else the drive and
// path of the profile.
std::optional<std::string> home_dir() {
  if (auto profile = get_env("USERPROFILE"); profile && !profile->empty()) return profile;
  auto drive = get_env("HOMEDRIVE");
  auto path = get_env("HOMEPATH");
  if (path && !path->empty()) return drive.value_or(std::string()) + *path;
  return std::nullopt;
}

}  // namespace quillmere::platform

namespace quillmere::platform {

std::optional<std::tm> local_time(std::time_t when) {
  std::tm local{};
  if (localtime_s(&local, &when) != 0) return std::nullopt;
  return local;
}

}  // namespace quillmere::platform
