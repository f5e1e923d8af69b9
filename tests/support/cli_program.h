// Where the tests find the console program: built beside them, in src/.
#pragma once

#include <filesystem>

namespace quillmere::test {

std::filesystem::path cli_path();

}  // namespace quillmere::test
