// Seconds and decibels as ffmpeg reads them on its command line.
#pragma once

#include <string>

namespace quillmere::clips {

// Fixed point with exactly three decimals, rounded from the exact binary
// value to the nearest thousandth with an exact tie going to the even digit,
// a point as separator whatever the locale. std::to_chars reads no locale,
// so the user's settings cannot change the text.
std::string format_seconds(double seconds);

// Decibels, as the volume filter reads them ("volume=-7.500dB"), in the
// same fixed point with three decimals.
std::string format_decibels(double decibels);

}  // namespace quillmere::clips
