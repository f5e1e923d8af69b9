#include "core/run_context.h"

#include "platform/environment.h"
#include "platform/paths.h"

namespace quillmere::core {

RunContext current_run_context() {
  RunContext context;
  context.packaged = is_packaged_build();
  context.executable_path = platform::executable_path();
  if (context.packaged) {
    // The package keeps its support files in "_internal" beside the exe.
    const auto exe = platform::path_from_utf8(context.executable_path);
    context.reported_resource_dir = platform::path_to_utf8(exe.parent_path() / "_internal");
  }
  context.local_app_data = platform::get_env("LOCALAPPDATA");
  context.home = platform::home_dir();
  return context;
}

}  // namespace quillmere::core
