/*
 * Builds the RunContext of the running process from the link-time run mode, the executable's path
 * and the environment, with nothing kept between calls.
 */
#include "core/run_context.h"

#include <filesystem>
#include <system_error>

#include "core/build_info.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/platform_facts.h"

namespace quillmere::core {

namespace {

bool runs_from_install_folder(const std::string& executable_path) {
  const std::filesystem::path install = platform::path_from_utf8(build_info::kInstallBinDir);
  std::error_code ec;
  // The error_code overload turns a missing install folder or a failed comparison into false
  // instead of an exception.
  return std::filesystem::equivalent(platform::path_from_utf8(executable_path).parent_path(),
                                     install, ec);
}

}  // namespace

RunContext current_run_context() {
  RunContext context;
  context.packaged = is_packaged_build();
  context.executable_path = platform::executable_path();
  if (context.packaged) {
    // The package keeps its support files beside the exe.
    const auto exe = platform::path_from_utf8(context.executable_path);
    context.reported_resource_dir = platform::path_to_utf8(exe.parent_path() / kSupportFolderName);
  }
  context.installed = runs_from_install_folder(context.executable_path);
  // Only one of the two variables is read on each platform; the other stays empty, so
  // per_user_folder skips it.
  if (platform::kWindows) {
    context.local_app_data = platform::get_env("LOCALAPPDATA");
  } else {
    context.xdg_state_home = platform::get_env("XDG_STATE_HOME");
  }
  context.home = platform::home_dir();
  return context;
}

}  // namespace quillmere::core
