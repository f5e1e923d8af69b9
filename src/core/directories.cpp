#include "core/directories.h"

#include <system_error>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"

namespace fs = std::filesystem;

namespace quillmere::core {

namespace {

// Absolute, symbolic links and dot segments resolved; a missing end is
// taken as written.
fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return path;
  fs::path result = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : result;
}

// Whether the program may keep its files in `folder`: made to exist, and a
// file can be created there (a folder on a read-only disk, or one owned by
// another account, exists and still takes nothing). The test file is
// removed at once.
bool usable_folder(const fs::path& folder) {
  try {
    platform::make_dirs(folder);
    platform::remove_file_if_exists(
        platform::create_unique_file(folder, ".quillmere-escrita-", ".tmp"));
    return true;
  } catch (const Error&) {
    return false;
  }
}

fs::path made_folder(const fs::path& folder) {
  platform::make_dirs(folder);
  return folder;
}

bool named(const std::optional<std::string>& value) {
  return value && !value->empty();
}

// The user's own folder for the program's records: LOCALAPPDATA on
// Windows; elsewhere XDG_STATE_HOME, which holds what a program keeps
// between runs that is not worth a backup (logs), else its usual place in
// the home folder. A relative XDG_STATE_HOME is not one: it is ignored.
fs::path per_user_folder(const RunContext& context) {
  if (named(context.local_app_data)) {
    return made_folder(platform::path_from_utf8(*context.local_app_data) / "Quillmere");
  }
  if (named(context.xdg_state_home)) {
    const fs::path state = platform::path_from_utf8(*context.xdg_state_home);
    if (state.is_absolute()) return made_folder(state / "quillmere");
  }
  if (!named(context.home)) {
    throw Error("Não foi possível encontrar a pasta do usuário para guardar os logs.");
  }
  const fs::path home = platform::path_from_utf8(*context.home);
  return made_folder(platform::kWindows ? home / "Quillmere"
                                        : home / ".local" / "state" / "quillmere");
}

}  // namespace

fs::path tool_bin_dir(const fs::path& base) {
  return base / "ffmpeg" / "bin";
}

fs::path _executable_dir(const RunContext& context) {
  return resolved(platform::path_from_utf8(context.executable_path)).parent_path();
}

fs::path _app_dir(const RunContext& context) {
  if (context.packaged && context.reported_resource_dir &&
      !context.reported_resource_dir->empty()) {
    return resolved(platform::path_from_utf8(*context.reported_resource_dir));
  }
  // A development run keeps its own files beside the executable too.
  return _executable_dir(context);
}

fs::path _writable_dir(const RunContext& context) {
  return _executable_dir(context);
}

fs::path _log_dir(const RunContext& context) {
  // An installed program shares its folder with every other program of the
  // system: it never writes there, even when run by the administrator.
  if (!context.installed) {
    const fs::path writable = _writable_dir(context);
    if (usable_folder(writable)) return writable;
  }
  return per_user_folder(context);
}

fs::path _writable_dir() {
  return _writable_dir(current_run_context());
}
fs::path _log_dir() {
  return _log_dir(current_run_context());
}

}  // namespace quillmere::core
