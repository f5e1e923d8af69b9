/*
 * Passes a CutDecode's fields to build_decode_command and streams ffmpeg's standard output to the
 * sink through run_tool, judged by the default message_fails verdict.
 */
#include "tools/sample_decode.h"

namespace quillmere::tools {

void decode_cut(const CutDecode& d, const platform::ChildProcess::OutputSink& sink) {
  run_tool({.command = build_decode_command(d.ffmpeg, d.input, d.rate, d.trim_start, d.trim_end,
                                            d.samples),
            .failure = d.failure,
            .on_start = d.on_start,
            .output = sink});
}

}  // namespace quillmere::tools
