// The fixture of the tests that state a run of the program by its context
// (the directories, the start-up record, the crash log): a scratch folder
// holding the program's folder, and the contexts of runs from there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/run_context.h"
#include "test_support.h"

namespace quillmere::test {

class RunContextFixture : public ::testing::Test {
 protected:
  // The folder's name starts with `name_hint`; accents are welcome.
  explicit RunContextFixture(const std::string& name_hint);

  // What current_run_context() reports for <exe_dir>/Quillmere.exe: a
  // packaged run names "_internal" beside it as its support folder, a
  // development run none. LOCALAPPDATA (on Windows), XDG_STATE_HOME
  // (elsewhere) and the home folder are <root>/local, <root>/estado and
  // <root>/home, which are not made.
  core::RunContext context(bool packaged = true) const;
  // The same with the support folder the package reports (packaged or not,
  // to show that a development run ignores it).
  core::RunContext context(bool packaged, std::optional<std::string> reported) const;

  TempDir root;
  // <root>/Quillmere, made; a test may point it elsewhere before it asks
  // for a context.
  std::filesystem::path exe_dir;
};

}  // namespace quillmere::test
