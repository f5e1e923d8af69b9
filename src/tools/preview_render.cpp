/*
 * Renders the preview of a cut. When an air option is on, the cut is first measured at the
 * format's rate, and air_cut's start, end and (with normalize) gain replace the user's trim. The
 * render then runs at kPreviewRate and is judged only by its exit status.
 */
#include "tools/preview_render.h"

#include "tools/ffmpeg_command.h"

namespace quillmere::tools {

void render_preview(const PreviewRender& r) {
  std::optional<double> start = r.trim_start;
  std::optional<double> end = r.trim_end;
  std::optional<double> gain_db;
  // The measure reads the trimmed cut, so air_cut gets the trim's start (0 when there is none) to
  // place its result in the whole input.
  if (r.air.any()) {
    const clips::LevelMeter meter =
        measure_level(r.ffmpeg, r.input, r.format_rate, start, end, r.on_start);
    const AirCut cut = air_cut(meter, r.format_rate, start.value_or(0.0), r.air.normalize,
                               r.air.trim_silence);
    start = cut.start;
    end = cut.end;
    if (r.air.normalize) gain_db = cut.gain_db;
  }
  run_tool({.command = build_ffmpeg_command(r.ffmpeg, r.input, r.output, kPreviewRate, start, end,
                                            gain_db),
            .failure = "Falha ao reproduzir.",
            .on_start = r.on_start,
            .verdict = ToolRun::Verdict::exit_status_reason_from_output});
}

}  // namespace quillmere::tools
