/*
 * Finds the console program from the tests' own location: quillmere-cli, with the platform's
 * executable suffix, in src/ of the folder above the tests.
 */
#include "cli_program.h"

#include <string>

#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "test_support.h"

namespace quillmere::test {

std::filesystem::path cli_path() {
  const std::filesystem::path tests = platform::path_from_utf8(test_child_path()).parent_path();
  return tests.parent_path() / "src" /
         platform::path_from_utf8(std::string("quillmere-cli") + platform::kExecutableSuffix);
}

}  // namespace quillmere::test
