/*
 * Gives each test a scratch root and a program folder made inside it. The context functions then
 * describe a run of Quillmere.exe from that folder, with state folders under root.
 */
#include "run_context_fixture.h"

#include "platform/paths.h"
#include "platform/platform_facts.h"

namespace quillmere::test {

// exe_dir's initializer reads root, which works because root is declared before it in the class.
RunContextFixture::RunContextFixture(const std::string& name_hint)
    : root(name_hint), exe_dir(root.path() / "Quillmere") {
  std::filesystem::create_directories(exe_dir);
}

core::RunContext RunContextFixture::context(bool packaged) const {
  // Packaged runs report exe_dir/_internal and development runs nothing; exe_dir is read at call
  // time, so a reassignment by the test counts.
  return context(packaged, packaged ? std::optional(platform::path_to_utf8(exe_dir / "_internal"))
                                    : std::nullopt);
}

core::RunContext RunContextFixture::context(bool packaged,
                                            std::optional<std::string> reported) const {
  core::RunContext c;
  c.packaged = packaged;
  c.reported_resource_dir = std::move(reported);
  c.executable_path = platform::path_to_utf8(exe_dir / "Quillmere.exe");
  if (platform::kWindows) {
    c.local_app_data = platform::path_to_utf8(root.path() / "local");
  } else {
    c.xdg_state_home = platform::path_to_utf8(root.path() / "estado");
  }
  c.home = platform::path_to_utf8(root.path() / "home");
  return c;
}

}  // namespace quillmere::test
