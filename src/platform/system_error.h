// Why an operation on a file failed, in the user's language. The common
// causes have the program's own Portuguese text, the same in both builds
// whatever language the system speaks; any other keeps the system's text.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace quillmere::platform {

enum class FailureCause {
  other,
  not_found,
  no_permission,
  disk_full,
  read_only_file_system,
  name_too_long,
  in_use,
};

// The cause of a POSIX errno value (the C runtime's on Windows) and of a
// Win32 error code; `other` for anything else.
FailureCause cause_of_errno(int err) noexcept;
FailureCause cause_of_win32_error(unsigned long code) noexcept;

// The cause's text, to follow a colon ("permissão negada"); empty for
// `other`.
std::string_view failure_cause_text(FailureCause cause) noexcept;

// The text for errno value `err`: its cause's, or the system's own.
std::string errno_text(int err);

// The text for a failure reported as a std::error_code (std::filesystem's):
// its cause's, or the system's own. On Windows the system category carries
// Win32 codes.
std::string error_code_text(const std::error_code& ec);

}  // namespace quillmere::platform
