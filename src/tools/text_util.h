// Small text helpers shared by tools/, ui/ and cli/.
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

// A length as a person reads it, in whole seconds cut down, never rounded
// up (59.99 s is "00:59"); a negative or unknown value counts as 0.
// "MM:SS", at least two digits of minutes and no upper limit ("100:00").
std::string minutes_text(double seconds);
// The same with hours from one hour on: "1:02:03".
std::string clock_text(double seconds);

}  // namespace quillmere::tools
