// A cut decoded by ffmpeg to raw samples that stream through a pipe to
// whoever reads them, in the same small memory whatever the input's length:
// the level measure and the waveform's picture read the sound this way. (The
// levelled conversion has ffmpeg write its floats to a spill file instead,
// which it reads back.)
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.h"
#include "tools/ffmpeg_command.h"
#include "tools/tool_run.h"

namespace quillmere::tools {

struct CutDecode {
  std::filesystem::path ffmpeg{};
  std::filesystem::path input{};
  int rate = 0;
  // The cut, as build_decode_command takes it; none for the whole input.
  std::optional<double> trim_start{};
  std::optional<double> trim_end{};
  RawSamples samples = RawSamples::f32;
  // The reason given when the decode fails without a message of ffmpeg's.
  std::string failure{};
  OnStart on_start{};
};

// Runs the decode, its samples handed to `sink` as they come (a chunk may
// end in the middle of a sample). Throws quillmere::Error with ffmpeg's
// message, or with `failure`, as run_tool does; and whatever `sink` throws,
// the run then ended.
void decode_cut(const CutDecode& decode, const platform::ChildProcess::OutputSink& sink);

}  // namespace quillmere::tools
