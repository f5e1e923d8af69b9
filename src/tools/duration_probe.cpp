/*
 * Runs ffprobe for an input's duration and turns its one-line answer into seconds, refusing
 * anything that is not a single positive finite number.
 */
#include "tools/duration_probe.h"

#include <charconv>
#include <cmath>

#include "platform/error.h"
#include "tools/ffmpeg_command.h"
#include "tools/text_util.h"

namespace quillmere::tools {

double parse_duration_text(const std::string& text) {
  std::string_view number = trim_white_space(text);
  // A single leading plus is taken off by hand, since from_chars refuses it; "+-5" is then refused
  // below, because from_chars would read the "-5" that remains.
  const bool has_plus = !number.empty() && number.front() == '+';
  if (has_plus) number.remove_prefix(1);
  double value = 0;
  // from_chars ignores the locale, unlike strtod; it takes no "+" itself.
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                         std::chars_format::general);
  const bool bad_start = number.empty() || (has_plus && number.front() == '-');
  // The number must fill the trimmed text: "12.5 s" stops short of its end, and "1e999" reports
  // out of range.
  if (bad_start || ec != std::errc() || end != number.data() + number.size()) {
    throw Error("O ffprobe não informou uma duração: \"" + std::string(trim_white_space(text)) +
                "\"");
  }
  return value;
}

double probe_duration_seconds(const std::filesystem::path& ffprobe_path,
                              const std::filesystem::path& input_path, const OnStart& on_start) {
  const std::string answer =
      run_tool({.command = build_ffprobe_command(ffprobe_path, input_path),
                .failure = "Falha ao ler duração.",
                .on_start = on_start,
                .verdict = ToolRun::Verdict::exit_status});
  const double seconds = parse_duration_text(answer);
  // "inf" and "nan" parse as numbers but are no length to cut or show.
  if (!(seconds > 0) || !std::isfinite(seconds)) throw Error("Duração inválida.");
  return seconds;
}

}  // namespace quillmere::tools
