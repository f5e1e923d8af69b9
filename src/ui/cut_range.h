// The cut against the input's length, in one place: where a newly known
// duration leaves the cut, what the sliders' values show, and where a point
// pressed on the waveform strip falls.
#pragma once

namespace quillmere::ui {

struct CutRange {
  double start = 0.0;
  double end = 0.0;
};

// `seconds` within the input: from 0 to `duration`. A value that is not a
// number stays as it is.
double within_input(double seconds, double duration);

// The cut a newly known duration keeps: values an earlier file left behind
// stay when they fit. An end at or below 0 or past the input becomes the
// input's end, a start below 0 becomes 0, and a cut left with no length
// becomes the whole input.
CutRange cut_for_new_duration(CutRange cut, double duration);

// The cut as the sliders' values show it: both ends within the input and the
// end never before the start. `end_follows_start` says that the end was
// before the start and has been moved to it, as the end slider then is.
struct ShownCut {
  CutRange cut;
  bool end_follows_start = false;
};
ShownCut shown_cut(CutRange cut, double duration);

}  // namespace quillmere::ui
