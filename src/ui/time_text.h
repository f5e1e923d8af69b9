// Seconds as the window shows them: minutes and seconds.
#pragma once

#include <string>

namespace quillmere::ui {

// "MM:SS" with at least two digits of minutes and no upper limit; fractions
// of a second are cut off, a negative value counts as 0.
std::string _format_mmss(double seconds);

}  // namespace quillmere::ui
