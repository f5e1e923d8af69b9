// The process's environment and its place in the file system.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace quillmere::platform {

// An environment variable as UTF-8; none when it is not set.
std::optional<std::string> get_env(const std::string& name);
// Sets a variable, or removes it when value is none.
void set_env(const std::string& name, const std::optional<std::string>& value);

// The running executable's full path, as the system reports it.
std::string executable_path();
// The user's home folder, or none when the system names none.
std::optional<std::string> home_dir();
// `when` in the user's time zone; none when the system cannot tell.
std::optional<std::tm> local_time(std::time_t when);

}  // namespace quillmere::platform
