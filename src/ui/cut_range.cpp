/*
 * Keeps the cut and pressed points within the input's length, both when a new duration arrives and
 * when the sliders show their values.
 */
#include "ui/cut_range.h"

namespace quillmere::ui {

double within_input(double seconds, double duration) {
  // Comparisons rather than std::clamp, which needs 0 <= duration.
  if (seconds < 0.0) seconds = 0.0;
  if (seconds > duration) seconds = duration;
  return seconds;
}

CutRange cut_for_new_duration(CutRange cut, double duration) {
  if (cut.end <= 0.0 || cut.end > duration) cut.end = duration;
  if (cut.start < 0.0) cut.start = 0.0;
  // For example, start 50 and end 60 with duration 40: the end becomes 40, the start is no longer
  // before it, so 0 to 40 returns.
  if (cut.start >= cut.end) return {0.0, duration};
  return cut;
}

ShownCut shown_cut(CutRange cut, double duration) {
  ShownCut shown{{within_input(cut.start, duration), within_input(cut.end, duration)}};
  if (shown.cut.end < shown.cut.start) {
    shown.cut.end = shown.cut.start;
    shown.end_follows_start = true;
  }
  return shown;
}

}  // namespace quillmere::ui
