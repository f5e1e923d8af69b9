/*
 * Turns a sound's envelope columns into one bar per pixel column for the waveform strip, and maps
 * between pixel columns and seconds. strip_picture uses pixel_of_seconds to find the first and
 * last columns of the cut, and row_of to place each bar's two ends. seconds_at_pixel is the
 * reverse mapping of pixel_of_seconds.
 */
#include "platform/gui/waveform_picture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quillmere::gui {

namespace {

// The row of a sample value: full scale at the top edge, its negative at the
// bottom one.
int row_of(float value, int height) {
  // Example: with height 101, a value of 0.5 gives share 0.25 and row 25; 1.0 gives row 0 and -1.0
  // gives row 100. Values beyond full scale are clamped first.
  const double share = (1.0 - std::clamp(static_cast<double>(value), -1.0, 1.0)) / 2.0;
  return static_cast<int>(std::lround(share * (height - 1)));
}

}  // namespace

double seconds_at_pixel(int x, int width, double seconds) {
  // A strip one pixel wide, or a length that is zero, negative or NaN, maps every column to 0.
  // Writing the test as !(seconds > 0) also catches NaN.
  if (width <= 1 || !(seconds > 0)) return 0.0;
  if (x <= 0) return 0.0;
  // The edges return the exact end values, so the last column gives `seconds` with no rounding
  // error.
  if (x >= width - 1) return seconds;
  return seconds * (static_cast<double>(x) / (width - 1));
}

int pixel_of_seconds(double at, int width, double seconds) {
  if (width <= 1 || !(seconds > 0) || std::isnan(at)) return 0;
  // Example: 2.5 s of 10 s in a strip 101 wide gives share 0.25 and column 25. Times before the
  // start or past the end land on the edge columns.
  const double share = std::clamp(at / seconds, 0.0, 1.0);
  return static_cast<int>(std::lround(share * (width - 1)));
}

std::vector<StripColumn> strip_picture(const std::vector<WaveColumn>& columns, double seconds,
                                       double cut_start, double cut_end, int width, int height) {
  std::vector<StripColumn> picture;
  if (width <= 0 || height <= 0) return picture;
  picture.resize(static_cast<std::size_t>(width));
  const bool shaded = seconds > 0;
  const int first_inside = pixel_of_seconds(cut_start, width, seconds);
  const int last_inside = pixel_of_seconds(cut_end, width, seconds);
  const int middle = (height - 1) / 2;
  const auto n = static_cast<long long>(columns.size());
  for (int x = 0; x < width; ++x) {
    StripColumn& out = picture[static_cast<std::size_t>(x)];
    out.inside = !shaded || (x >= first_inside && x <= last_inside);
    if (n == 0) {
      out.top = out.bottom = middle;
      continue;
    }
    // Pixel x takes columns [x*n/width, (x+1)*n/width), computed in long long so the product can't
    // overflow. Example: n 1000 and width 100 give pixel 3 columns 30 to 39. With n 50 the span of
    // pixel 2 is empty, so `last` is raised to first+1 and column 1 is repeated there.
    const long long first = x * n / width;
    const long long last = std::max(first + 1, (x + 1) * n / width);
    float low = columns[static_cast<std::size_t>(first)].low;
    float high = columns[static_cast<std::size_t>(first)].high;
    for (long long i = first + 1; i < last; ++i) {
      low = std::min(low, columns[static_cast<std::size_t>(i)].low);
      high = std::max(high, columns[static_cast<std::size_t>(i)].high);
    }
    out.top = row_of(high, height);
    // High values map to smaller rows. The max keeps bottom at or below top even when a column's
    // low lies above its high.
    out.bottom = std::max(out.top, row_of(low, height));
  }
  return picture;
}

}  // namespace quillmere::gui
