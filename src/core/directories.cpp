#include "core/directories.h"

#include <system_error>

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/system_error.h"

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

bool ensure_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

fs::path fallback_folder(const std::string& parent) {
  const fs::path folder = platform::path_from_utf8(parent) / "Quillmere";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) {
    throw Error("Não foi possível criar a pasta " + platform::path_to_utf8(folder) +
                (ec ? ": " + platform::error_code_text(ec) : std::string()));
  }
  return folder;
}

}  // namespace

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
  const fs::path writable = _writable_dir(context);
  if (ensure_folder(writable)) return writable;
  if (context.local_app_data && !context.local_app_data->empty()) {
    return fallback_folder(*context.local_app_data);
  }
  if (!context.home || context.home->empty()) {
    throw Error("Não foi possível encontrar a pasta do usuário para guardar os logs.");
  }
  return fallback_folder(*context.home);
}

fs::path _writable_dir() {
  return _writable_dir(current_run_context());
}
fs::path _log_dir() {
  return _log_dir(current_run_context());
}

}  // namespace quillmere::core
