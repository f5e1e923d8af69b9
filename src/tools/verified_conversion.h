// A conversion that never opens its target for writing: the clip is written
// under a temporary name beside it, checked, and only then renamed over the
// target in one step. A failure leaves an earlier file of that name as it
// was and removes the temporary clip. A clip for SvxLink shorter than its
// daemon plays to the end is completed with silence (shortest_clip.h), and
// checked at that length. The clip is readable as the file it replaces was,
// or as any new file is. A link at the output either names the file it
// leads to, which the clip creates or replaces while the link stays, or is
// itself replaced by the clip (Conversion::replace_link).
//
// Without the options for the air ffmpeg writes the clip. With either of
// them the cut is decoded once to floats, measured, and the clip written
// from them by the program (levelled_clip.h): one decode, not a measure and
// then a conversion.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "clips/wav_check.h"
#include "tools/air_level.h"
#include "tools/tool_run.h"

namespace quillmere::tools {

struct Conversion {
  std::filesystem::path ffmpeg;
  std::filesystem::path input;
  std::filesystem::path output;
  int sample_rate = 0;
  // Both or neither.
  std::optional<double> trim_start;
  std::optional<double> trim_end;
  // The length the clip must have; none when the input's length is unknown.
  // With an option for the air it is the length the decoded cut must have:
  // the clip's own length is then what the measure left.
  std::optional<clips::ExpectedLength> expected;
  // The level and the silence at the ends.
  AirOptions air;
  // A link at the output: followed (a name the user chose in a dialog, whose
  // file is the one meant), or, when true, replaced itself by the clip while
  // what it leads to stays untouched (a tree of the program's own, where
  // nothing is written through a link).
  bool replace_link = false;
  // Told of the ffmpeg run once it has started, so that another thread can
  // end it (the run then fails, and its temporary clip goes).
  OnStart on_start;
  // Asked after the clip is written and before it takes the target's name:
  // once it says true the conversion stops ("Conversão interrompida."), its
  // temporary files go, and the target stays as it was. The window says so
  // once it has been closed.
  std::function<bool()> stopped;
};

// What a conversion did besides writing the cut.
struct ConvertedClip {
  // What the options for the air did (air_cut_summary words it for the
  // user); none without them.
  std::optional<AirCut> air;
  // The silence added after the cut so that SvxLink plays the clip to its
  // end (shortest_clip.h; completed_with_silence_note words it), in
  // samples; 0 for a clip long enough.
  std::uint64_t completing_silence = 0;
};

// Runs the conversion hidden and waits for it. Returns what it did besides
// writing the cut.
// Throws quillmere::Error with the text for the user: ffmpeg's own
// message (on any exit status: run with "-loglevel error", a message means
// something went wrong, such as a full disk), "Falha ao converter." when a
// failed run said nothing, the measure's text for a cut that is silent
// throughout, or what the check of the clip found. The output's folder must
// exist.
ConvertedClip convert_verified(const Conversion& conversion);

}  // namespace quillmere::tools
