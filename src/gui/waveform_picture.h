// What the waveform strip shows, worked out once for both backends: which
// columns of the envelope each pixel takes, how high its bar is, whether it
// lies inside the cut, and which second a pixel stands for. A backend only
// fills the rectangles this describes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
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
inline constexpr std::uint32_t kStripInside = 0xFFFFFF;   // background within the cut
inline constexpr std::uint32_t kStripOutside = 0xD4D4D4;  // background outside it
inline constexpr std::uint32_t kWaveInside = 0x1F5FA8;    // the envelope within the cut
inline constexpr std::uint32_t kWaveOutside = 0x8C9CB0;   // the envelope outside it
inline constexpr std::uint32_t kStripBorder = 0xA0A0A0;   // the frame around the strip

// Where the sound's time runs across a strip's pixel columns: its start at
// column `first`, its end at column `last` (0 is the first column inside the
// frame). A strip drawn under a slider puts them below the slider's thumb
// at the start and at the end of its track, so that each time stands right
// below the thumb's centre at that time; the columns beyond them stand for
// no time of the sound.
struct TimeAxis {
  double first = 0;
  double last = 0;
  bool operator==(const TimeAxis&) const = default;
};

// The whole strip, `width` columns, as the axis.
TimeAxis whole_width_axis(int width);
// `wanted` held inside a strip `width` columns wide; the whole width when
// less than one column would be left between its ends.
TimeAxis fitted_axis(TimeAxis wanted, int width);

// The second that pixel column `x` stands for: 0 at the axis's first column
// and before it, `seconds` at its last and after it.
double seconds_at_pixel(int x, const TimeAxis& axis, double seconds);
// The same over the whole of a strip `width` pixels wide.
double seconds_at_pixel(int x, int width, double seconds);

// The pixel column that shows second `at`: the inverse of seconds_at_pixel,
// rounded to the nearest column and held between the axis's ends.
int pixel_of_seconds(double at, const TimeAxis& axis, double seconds);
int pixel_of_seconds(double at, int width, double seconds);

// One pixel column of the picture, inside the frame.
struct StripColumn {
  int top = 0;     // first row of the envelope's bar
  int bottom = 0;  // last row of it (at least top: a flat sound is one row)
  bool inside = false;
  bool sound = true;  // false beyond the axis's ends: no bar is drawn there
};

// What a strip shows and the size it is drawn at.
struct StripRequest {
  std::span<const WaveColumn> columns{};  // spread over [0, seconds]
  double seconds = 0;
  double cut_start = 0;  // the cut, in seconds
  double cut_end = 0;
  int width = 0;  // pixels, inside the frame
  int height = 0;
  // Where the time runs; none for the whole width.
  std::optional<TimeAxis> axis{};
};

// The picture of the request's columns, spread from the axis's first column
// to its last, with the cut inside. With more columns than pixels each
// pixel takes the lowest and highest of the columns it covers; with fewer,
// a column spans several pixels. Without columns every pixel of the axis is
// a flat line at the middle. The columns beyond the axis's ends lie outside
// the cut and show no sound. Without seconds nothing is shaded: every
// column counts as inside and the flat line runs across the whole width.
std::vector<StripColumn> strip_picture(const StripRequest& request);

}  // namespace quillmere::gui
