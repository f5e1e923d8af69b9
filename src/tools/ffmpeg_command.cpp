#include "tools/ffmpeg_command.h"

#include <cmath>

#include "clips/seconds_text.h"
#include "tools/native_path.h"

namespace quillmere::tools {

namespace {

// ffmpeg and ffprobe read a name that starts with a word and a colon as one
// of their protocols ("concat:a.mp3" joins files, "pipe:0" is standard
// input, "http:" goes to the network), and one that starts with "-" as an
// option. Named with the file protocol, every path is the file of that
// name and nothing else, on every system ("file:C:\Música\a.mp3" too).
std::string file_url(const std::filesystem::path& path) {
  return "file:" + native_path_text(path);
}

// The input and the cut, the same for every run that reads a cut: -ss
// before -i seeks the input; -t after it limits the output. A start comes
// without an end when the cut runs to the input's end; an end alone is no
// cut.
void add_input_and_cut(std::vector<std::string>& args, const std::filesystem::path& input_path,
                       std::optional<double> trim_start_seconds,
                       std::optional<double> trim_end_seconds) {
  if (trim_start_seconds && *trim_start_seconds > 0) {
    args.push_back("-ss");
    args.push_back(clips::format_seconds(*trim_start_seconds));
  }
  args.push_back("-i");
  args.push_back(file_url(input_path));
  if (trim_start_seconds && trim_end_seconds) {
    const double length = *trim_end_seconds - *trim_start_seconds;
    if (length > 0) {
      args.push_back("-t");
      args.push_back(clips::format_seconds(length));
    }
  }
}

// The audio alone, its level changed when asked, mixed to mono at the rate.
void add_mono_steps(std::vector<std::string>& args, int sample_rate,
                    std::optional<double> gain_db) {
  args.push_back("-vn");
  if (gain_db) {
    args.push_back("-af");
    args.push_back(volume_filter(*gain_db));
  }
  for (const char* arg : {"-ac", "1", "-ar"}) args.emplace_back(arg);
  args.push_back(std::to_string(sample_rate));
}

}  // namespace

std::vector<std::string> build_ffmpeg_command(const std::filesystem::path& ffmpeg_path,
                                              const std::filesystem::path& input_path,
                                              const std::filesystem::path& output_path,
                                              int sample_rate,
                                              std::optional<double> trim_start_seconds,
                                              std::optional<double> trim_end_seconds,
                                              std::optional<double> gain_db) {
  std::vector<std::string> args{native_path_text(ffmpeg_path), "-y", "-hide_banner", "-loglevel",
                                "error"};
  add_input_and_cut(args, input_path, trim_start_seconds, trim_end_seconds);
  add_mono_steps(args, sample_rate, gain_db);
  args.push_back("-c:a");
  args.push_back("pcm_s16le");
  // The canonical 44-byte header that every SvxLink release reads: no LIST
  // chunk of the input's tags (-map_metadata -1) or of ffmpeg's own encoder
  // tag (+bitexact). The format is named, so the output's name never
  // chooses it: the conversion writes to a temporary name first.
  for (const char* arg : {"-map_metadata", "-1", "-fflags", "+bitexact", "-f", "wav"}) {
    args.emplace_back(arg);
  }
  args.push_back(file_url(output_path));
  return args;
}

std::vector<std::string> build_decode_command(
    const std::filesystem::path& ffmpeg_path, const std::filesystem::path& input_path, int rate,
    std::optional<double> trim_start_seconds, std::optional<double> trim_end_seconds,
    RawSamples samples, const std::optional<std::filesystem::path>& output_path) {
  std::vector<std::string> args{native_path_text(ffmpeg_path)};
  if (output_path) args.emplace_back("-y");
  for (const char* arg : {"-hide_banner", "-loglevel", "error"}) args.emplace_back(arg);
  add_input_and_cut(args, input_path, trim_start_seconds, trim_end_seconds);
  add_mono_steps(args, rate, std::nullopt);
  // Written to the pipe in full blocks, not one small write per decoded
  // frame (ffmpeg's way with an output it cannot seek): tens of thousands
  // fewer writes and reads for a long input, which under wine cost more
  // than the decode itself.
  if (!output_path) {
    for (const char* arg : {"-flush_packets", "0"}) args.emplace_back(arg);
  }
  args.push_back("-f");
  args.push_back(samples == RawSamples::f32 ? "f32le" : "s16le");
  args.push_back(output_path ? file_url(*output_path) : "-");
  return args;
}

std::string volume_filter(double gain_db) {
  return "volume=" + std::string(gain_db < 0 ? "-" : "") +
         clips::format_decibels(std::fabs(gain_db)) + "dB";
}

std::vector<std::string> build_ffprobe_command(const std::filesystem::path& ffprobe_path,
                                               const std::filesystem::path& input_path) {
  return {native_path_text(ffprobe_path),
          "-v",
          "error",
          "-show_entries",
          "format=duration",
          "-of",
          "default=nk=1:nw=1",
          file_url(input_path)};
}

}  // namespace quillmere::tools
