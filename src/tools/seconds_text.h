// Seconds as ffmpeg reads them on its command line.
#pragma once

#include <string>

namespace quillmere::tools {

// Fixed point with exactly three decimals, rounded from the exact binary
// value to the nearest thousandth with an exact tie going to the even digit,
// a point as separator whatever the locale. Computed with integers only, so
// neither the C library's printf nor the user's locale can change the text.
std::string format_seconds(double seconds);

}  // namespace quillmere::tools
