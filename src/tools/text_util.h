// Small text helpers shared by tools/ and ui/.
#pragma once

#include <string>
#include <string_view>

namespace quillmere::tools {

// Without white space (spaces, tabs, line breaks, vertical tabs and form
// feeds) at both ends.
std::string_view trim_white_space(std::string_view text);

// Lower case for comparing paths: ASCII and the accented Latin letters
// (Latin-1 and Latin Extended-A), which covers the names Portuguese users
// give their folders. Other text is kept as it is.
std::string fold_case(std::string_view utf8);

}  // namespace quillmere::tools
