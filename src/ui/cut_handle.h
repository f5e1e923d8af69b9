// Which end of the cut a press on the waveform strip takes.
#pragma once

namespace quillmere::ui {

enum class CutHandle { start, end };

// The end nearer to `at`. At equal distance (also when start and end are
// one point) a press before the start takes the start, any other the end,
// so that the cut can always be widened towards the press.
CutHandle nearer_handle(double start, double end, double at);

}  // namespace quillmere::ui
