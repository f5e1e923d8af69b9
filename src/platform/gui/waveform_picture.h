// What the waveform strip shows, worked out once for both backends: which
// columns of the envelope each pixel takes, how high its bar is, whether it
// lies inside the cut, and which second a pixel stands for. A backend only
// fills the rectangles this describes.
#pragma once

#include <cstdint>
#include <vector>

namespace quillmere::gui {

// One column of a sound's envelope: the lowest and the highest sample in its
// stretch of time, as shares of full scale (-1 to 1).
struct WaveColumn {
  float low = 0;
  float high = 0;
  bool operator==(const WaveColumn&) const = default;
};

// Colours as 0xRRGGBB.
inline constexpr std::uint32_t kStripInside = 0xFFFFFF;    // background within the cut
inline constexpr std::uint32_t kStripOutside = 0xD4D4D4;   // background outside it
inline constexpr std::uint32_t kWaveInside = 0x1F5FA8;     // the envelope within the cut
inline constexpr std::uint32_t kWaveOutside = 0x8C9CB0;    // the envelope outside it
inline constexpr std::uint32_t kStripBorder = 0xA0A0A0;    // the frame around the strip

// The second that pixel column `x` of a strip `width` pixels wide stands
// for: 0 at the left edge, `seconds` at the right one, held inside.
double seconds_at_pixel(int x, int width, double seconds);

// The pixel column that shows second `at`: the inverse of seconds_at_pixel,
// rounded to the nearest column and held inside the strip.
int pixel_of_seconds(double at, int width, double seconds);

// One pixel column of the picture, inside the frame.
struct StripColumn {
  int top = 0;     // first row of the envelope's bar
  int bottom = 0;  // last row of it (at least top: a flat sound is one row)
  bool inside = false;
};

// The picture of `columns` (spread over [0, seconds]) drawn `width` pixels
// wide and `height` high, with the cut [cut_start, cut_end] inside. With
// more columns than pixels each pixel takes the lowest and highest of the
// columns it covers; with fewer, a column spans several pixels. Without
// columns every pixel is a flat line at the middle; without seconds nothing
// is shaded (every column counts as inside).
std::vector<StripColumn> strip_picture(const std::vector<WaveColumn>& columns, double seconds,
                                       double cut_start, double cut_end, int width, int height);

}  // namespace quillmere::gui
