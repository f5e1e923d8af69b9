/*
 * Answers the environment queries on POSIX: variables through the C library, the executable path
 * from /proc/self/exe, the home folder from HOME or the password database, and local time through
 * the reentrant localtime_r.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/environment.h"

namespace quillmere::platform {

std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::string executable_path() {
  std::error_code ec;
  // Any failure to read the link gives an empty string, not an exception.
  const auto target = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : target.string();
}

std::optional<std::string> home_dir() {
  // An empty HOME counts as unset, so the password entry of the real user id is asked next.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::string(home);
  }
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return std::string(pw->pw_dir);
  }
  return std::nullopt;
}

}  // namespace quillmere::platform

namespace quillmere::platform {

std::optional<std::tm> local_time(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return std::nullopt;
  return local;
}

}  // namespace quillmere::platform
