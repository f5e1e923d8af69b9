// How long an audio file lasts, as ffprobe reports it.
#pragma once

#include <filesystem>
#include <string>

#include "tools/tool_run.h"

namespace quillmere::tools {

// Runs ffprobe once, hidden, and returns the duration in seconds (> 0).
// Throws quillmere::Error with ffprobe's trimmed standard error, or "Falha ao
// ler duração." when that is empty; "Duração inválida." for a duration that is
// not a positive finite number; another text when the answer is no number.
// Blocks until ffprobe ends: worker threads only. `on_start` is told of the
// run, so that another thread can end it (the probe then fails).
double probe_duration_seconds(const std::filesystem::path& ffprobe_path,
                              const std::filesystem::path& input_path,
                              const OnStart& on_start = {});

// The number in ffprobe's answer: decimal, point as separator, optional sign
// and exponent, white space around it ignored. Throws quillmere::Error.
double parse_duration_text(const std::string& text);

}  // namespace quillmere::tools
