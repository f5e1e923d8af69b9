/*
 * Chooses the cut end nearer a waveform press.
 */
#include "ui/cut_handle.h"

#include <cmath>

namespace quillmere::ui {

CutHandle nearer_handle(double start, double end, double at) {
  const double to_start = std::fabs(at - start);
  const double to_end = std::fabs(at - end);
  if (to_start < to_end) return CutHandle::start;
  if (to_end < to_start) return CutHandle::end;
  // A tie, as start 5, end 5, at 3, takes the start; at 7 it takes the end.
  return at < start ? CutHandle::start : CutHandle::end;
}

}  // namespace quillmere::ui
