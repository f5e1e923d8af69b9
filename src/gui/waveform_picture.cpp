/*
 * Turns an envelope, a cut and a strip size into one bar per pixel, and converts between seconds
 * and pixel columns along a time axis. strip_picture fits the wanted axis inside the strip and
 * places the sound's ends and the cut with pixel_of_seconds. It then gives each pixel the lowest
 * and highest of the envelope columns it covers.
 */
#include "gui/waveform_picture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quillmere::gui {

namespace {

// The row of a sample value: full scale at the top edge, its negative at the
// bottom one.
int row_of(float value, int height) {
  // Example: value 1 gives row 0, value -1 gives row height-1, and value 0 at height 101 gives row
  // 50.
  const double share = (1.0 - std::clamp(static_cast<double>(value), -1.0, 1.0)) / 2.0;
  return static_cast<int>(std::lround(share * (height - 1)));
}

}  // namespace

TimeAxis whole_width_axis(int width) {
  // Columns count from 0 to width-1; a width of 0 or less gives {0, 0}.
  return {0.0, static_cast<double>(std::max(0, width - 1))};
}

TimeAxis fitted_axis(TimeAxis wanted, int width) {
  const TimeAxis whole = whole_width_axis(width);
  if (!std::isfinite(wanted.first) || !std::isfinite(wanted.last)) return whole;
  const TimeAxis held{std::clamp(wanted.first, whole.first, whole.last),
                      std::clamp(wanted.last, whole.first, whole.last)};
  // The negated test also rejects ends that cross or lie less than one column apart.
  if (!(held.last - held.first >= 1.0)) return whole;
  return held;
}

double seconds_at_pixel(int x, const TimeAxis& axis, double seconds) {
  const double span = axis.last - axis.first;
  if (!(span > 0) || !(seconds > 0)) return 0.0;
  const double share = (x - axis.first) / span;
  if (share <= 0) return 0.0;
  if (share >= 1) return seconds;
  return seconds * share;
}

double seconds_at_pixel(int x, int width, double seconds) {
  return seconds_at_pixel(x, whole_width_axis(width), seconds);
}

int pixel_of_seconds(double at, const TimeAxis& axis, double seconds) {
  double share = 0.0;
  // A NaN time or a length of 0 or less puts the pixel at the axis's first column.
  if (seconds > 0 && !std::isnan(at)) share = std::clamp(at / seconds, 0.0, 1.0);
  return static_cast<int>(std::lround(axis.first + share * (axis.last - axis.first)));
}

int pixel_of_seconds(double at, int width, double seconds) {
  return pixel_of_seconds(at, whole_width_axis(width), seconds);
}

std::vector<StripColumn> strip_picture(const StripRequest& request) {
  const auto& [columns, seconds, cut_start, cut_end, width, height, axis_wanted] = request;
  const TimeAxis axis = axis_wanted.value_or(whole_width_axis(width));
  std::vector<StripColumn> picture;
  if (width <= 0 || height <= 0) return picture;
  picture.resize(static_cast<std::size_t>(width));
  const bool shaded = seconds > 0;
  // Before the length is known there is no time to lay out: the flat line
  // runs across the whole strip.
  const TimeAxis used = shaded ? fitted_axis(axis, width) : whole_width_axis(width);
  // A time of 0 and 1 over a length of 1 gives the axis's own ends, rounded to whole columns.
  const int sound_first = pixel_of_seconds(0.0, used, 1.0);
  const int sound_last = pixel_of_seconds(1.0, used, 1.0);
  const int sound_width = sound_last - sound_first + 1;
  const int first_inside = pixel_of_seconds(cut_start, used, seconds);
  const int last_inside = pixel_of_seconds(cut_end, used, seconds);
  const int middle = (height - 1) / 2;
  const auto n = static_cast<long long>(columns.size());
  for (int x = 0; x < width; ++x) {
    StripColumn& out = picture[static_cast<std::size_t>(x)];
    out.inside = !shaded || (x >= first_inside && x <= last_inside);
    out.top = out.bottom = middle;
    if (x < sound_first || x > sound_last) {
      out.sound = false;
      continue;
    }
    // With no envelope the bar stays a one-row flat line at the middle.
    if (n == 0) continue;
    const long long at = x - sound_first;
    const long long first = at * n / sound_width;
    // Each pixel takes columns [first, last) in proportion, and first+1 keeps at least one when
    // columns are fewer than pixels. Example: n=1000, sound_width=100, at=3 covers columns 30 to
    // 39.
    const long long last = std::max(first + 1, (at + 1) * n / sound_width);
    float low = columns[static_cast<std::size_t>(first)].low;
    float high = columns[static_cast<std::size_t>(first)].high;
    for (long long i = first + 1; i < last; ++i) {
      low = std::min(low, columns[static_cast<std::size_t>(i)].low);
      high = std::max(high, columns[static_cast<std::size_t>(i)].high);
    }
    out.top = row_of(high, height);
    // The max keeps bottom at least top, as StripColumn requires.
    out.bottom = std::max(out.top, row_of(low, height));
  }
  return picture;
}

}  // namespace quillmere::gui
