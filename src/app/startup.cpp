/*
 * Records each packaged start and checks that the portable folder is complete before the window
 * exists. _write_startup_marker builds the text with _startup_record, from the local time, the
 * packaged flag, the executable, the working folder and the reported resource directory, and
 * appends it to startup.log, swallowing every error. _ensure_portable_layout asks
 * _portable_layout_complete and, on false, shows kLayoutBoxText through _show_fatal_error and
 * exits with status 2.
 */
#include "app/startup.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "core/directories.h"
#include "platform/environment.h"
#include "platform/fatal_error_box.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace quillmere::app {

using core::_executable_dir;
using core::_log_dir;

const char* const kLayoutBoxText =
    "Não encontrei a pasta '_internal' ao lado do executável.\n"
    "\n"
    "Esse programa é portátil, mas precisa estar com a pasta '_internal' junto.\n"
    "Se você baixou um .zip, extraia tudo para uma pasta e execute o .exe por lá.";

namespace {

// Gives empty text when platform::local_time gives nothing. The format yields 19 characters, well
// within 32; if strftime did not fit, it would return 0 and the text would be empty.
std::string local_time_text(std::time_t now) {
  const std::optional<std::tm> local_time = platform::local_time(now);
  if (!local_time) return {};
  const std::tm local = *local_time;
  char text[32];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, n);
}

// Uses the error_code overload, so an unreadable working folder yields empty text instead of
// throwing.
std::string current_folder_text() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return ec ? std::string() : platform::path_to_utf8(cwd);
}

}  // namespace

// The time and folder are parameters rather than read here; _write_startup_marker passes the
// current ones. A missing resource directory leaves its line as "resources=" with nothing after
// it.
std::string _startup_record(const RunContext& context, std::time_t now, const std::string& cwd) {
  std::string record;
  record += local_time_text(now) + kLineEnd;
  record += std::string("frozen=") + (context.packaged ? "True" : "False") + kLineEnd;
  record += "executable=" + context.executable_path + kLineEnd;
  record += "cwd=" + cwd + kLineEnd;
  record +=
      std::string(kResourceDirKey) + "=" + context.reported_resource_dir.value_or("") + kLineEnd;
  return record;
}

void _write_startup_marker(const RunContext& context) noexcept {
  try {
    const std::string record = _startup_record(context, std::time(nullptr), current_folder_text());
    // _log_dir may throw; the catch below absorbs that along with any write failure.
    const fs::path log = _log_dir(context) / "startup.log";
    // Binary mode: the record already carries the platform's line endings.
    std::ofstream file(log, std::ios::binary | std::ios::app);
    file.write(record.data(), static_cast<std::streamsize>(record.size()));
  } catch (...) {
    // A start-up record is never a reason not to start.
  }
}

// symlink_status counts a link named "_internal" even if it leads nowhere, and an error from it
// counts as absent. The reported resource directory is only consulted when it is set and
// non-empty, and it must be a folder.
bool _portable_layout_complete(const RunContext& context) noexcept {
  if (!context.packaged) return true;
  try {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(_executable_dir(context) / core::kSupportFolderName, ec)))
      return true;
    if (context.reported_resource_dir && !context.reported_resource_dir->empty()) {
      return fs::is_directory(platform::path_from_utf8(*context.reported_resource_dir), ec);
    }
  } catch (...) {
    // A folder that cannot be tested counts as absent.
  }
  return false;
}

void _ensure_portable_layout(const RunContext& context) {
  if (_portable_layout_complete(context)) return;
  _show_fatal_error("Erro", kLayoutBoxText);
  // std::exit runs no destructors of the caller's locals. It is called before app::main, so no
  // crash log is written.
  std::exit(2);
}

void _show_fatal_error(const std::string& title, const std::string& message) noexcept {
  platform::show_fatal_error_box(title, message);
}

}  // namespace quillmere::app
