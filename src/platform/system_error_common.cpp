#include <cerrno>
#include <initializer_list>

#include "platform/system_error.h"

#ifdef _WIN32
#include "platform/win32_message.h"
#endif

namespace quillmere::platform {

namespace {

// One row per cause: its text, the errno values and the Win32 error codes
// that mean it. The Win32 codes are spelt as numbers so that both builds
// read the same table; their names are in the comments.
struct CauseRow {
  FailureCause cause;
  std::string_view text;
  std::initializer_list<int> errno_values;
  std::initializer_list<unsigned long> win32_codes;
};

const CauseRow kCauses[] = {
    {FailureCause::not_found,
     "o arquivo ou a pasta não existe",
     {ENOENT},
     {2,     // ERROR_FILE_NOT_FOUND
      3,     // ERROR_PATH_NOT_FOUND
      15}},  // ERROR_INVALID_DRIVE
    {FailureCause::no_permission, "permissão negada", {EACCES, EPERM}, {5}},  // ERROR_ACCESS_DENIED
    {FailureCause::disk_full,
     "não há espaço livre no disco",
     {
         ENOSPC,
#ifdef EDQUOT
         EDQUOT,
#endif
     },
     {39,      // ERROR_HANDLE_DISK_FULL
      112,     // ERROR_DISK_FULL
      1295}},  // ERROR_DISK_QUOTA_EXCEEDED
    {FailureCause::read_only_file_system,
     "o disco só permite leitura",
     {EROFS},
     {19}},  // ERROR_WRITE_PROTECT
    {FailureCause::name_too_long,
     "o nome ou o caminho é longo demais",
     {ENAMETOOLONG},
     {111,    // ERROR_BUFFER_OVERFLOW ("The file name is too long.")
      206}},  // ERROR_FILENAME_EXCED_RANGE
    {FailureCause::in_use,
     "o arquivo está em uso por outro programa",
     {
         EBUSY,
#ifdef ETXTBSY
         ETXTBSY,
#endif
     },
     {32,    // ERROR_SHARING_VIOLATION
      33}},  // ERROR_LOCK_VIOLATION
};

}  // namespace

FailureCause cause_of_errno(int err) noexcept {
  for (const CauseRow& row : kCauses) {
    for (const int value : row.errno_values) {
      if (value == err) return row.cause;
    }
  }
  return FailureCause::other;
}

FailureCause cause_of_win32_error(unsigned long code) noexcept {
  for (const CauseRow& row : kCauses) {
    for (const unsigned long value : row.win32_codes) {
      if (value == code) return row.cause;
    }
  }
  return FailureCause::other;
}

std::string_view failure_cause_text(FailureCause cause) noexcept {
  for (const CauseRow& row : kCauses) {
    if (row.cause == cause) return row.text;
  }
  return {};
}

std::string errno_text(int err) {
  const std::string_view text = failure_cause_text(cause_of_errno(err));
  if (!text.empty()) return std::string(text);
  return std::generic_category().message(err);
}

std::string error_code_text(const std::error_code& ec) {
  if (ec.category() == std::generic_category()) return errno_text(ec.value());
  if (ec.category() == std::system_category()) {
#ifdef _WIN32
    return win32_error_text(static_cast<unsigned long>(ec.value()));
#else
    return errno_text(ec.value());
#endif
  }
  return ec.message();
}

}  // namespace quillmere::platform
