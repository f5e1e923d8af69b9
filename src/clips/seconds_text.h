// Seconds as ffmpeg reads them on its command line.
#pragma once

#include <string>

namespace quillmere::clips {

// Fixed point with exactly three decimals, rounded from the exact binary
// value to the nearest thousandth with an exact tie going to the even digit,
// a point as separator whatever the locale. std::to_chars reads no locale,
// so the user's settings cannot change the text.
std::string format_seconds(double seconds);

}  // namespace quillmere::clips
