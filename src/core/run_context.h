// What the program's directories follow from: the run mode, where the
// executable lies, and the facts of the user's environment. Gathered in
// one value so that tests can state every case without building binaries.
#pragma once

#include <optional>
#include <string>

namespace quillmere::core {

// The folder beside the portable package's executable that holds its
// support files.
inline constexpr const char* kSupportFolderName = "_internal";

struct RunContext {
  // The portable package's executable; every other build is a development run.
  bool packaged = false;
  // The support-files folder as the package reports it (packaged only); may
  // be missing or empty.
  std::optional<std::string> reported_resource_dir;
  // The running executable's path as the system reports it.
  std::string executable_path;
  // The program runs from the folder its install rules put it in (the
  // Debian package's /usr/bin), shared with the system's other programs.
  bool installed = false;
  // LOCALAPPDATA, read on Windows only; XDG_STATE_HOME, read elsewhere.
  std::optional<std::string> local_app_data;
  std::optional<std::string> xdg_state_home;
  std::optional<std::string> home;
};

// Fixed at link time: the package's executable links the packaged variant,
// everything else (tests, the development build) the development one.
bool is_packaged_build();

// The context of this process, read anew on every call.
RunContext current_run_context();

}  // namespace quillmere::core
