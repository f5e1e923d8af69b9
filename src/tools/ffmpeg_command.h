// The argument lists of ffmpeg and ffprobe: the whole contract with the
// tools lies here. Each element is exactly one argument; no shell sees them.
// Every path the tools read or write goes as a "file:" URL of its native
// text, so that no name is ever taken for one of their protocols or options.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::tools {

// One ffmpeg run that writes 16-bit PCM mono WAV at sample_rate, with the
// canonical 44-byte header whatever the output's name, cut to
// [trim_start_seconds, trim_end_seconds] when those are given, its level
// changed by `gain_db` when that is given. Never fails.
std::vector<std::string> build_ffmpeg_command(const std::filesystem::path& ffmpeg_path,
                                              const std::filesystem::path& input_path,
                                              const std::filesystem::path& output_path,
                                              int sample_rate,
                                              std::optional<double> trim_start_seconds,
                                              std::optional<double> trim_end_seconds,
                                              std::optional<double> gain_db = std::nullopt);

// The raw samples a decode writes to its standard output.
enum class RawSamples {
  s16,  // 16-bit integers: enough for a picture of the sound
  f32,  // 32-bit floats: what lies past full scale stays as it is
};

// The ffmpeg run that decodes the cut, mono at `rate`, to raw little-endian
// samples on its standard output, by the same steps as the conversion's run
// (build_ffmpeg_command) up to the encoding; with `output_path`, into that
// file instead (replacing what it holds).
std::vector<std::string> build_decode_command(
    const std::filesystem::path& ffmpeg_path, const std::filesystem::path& input_path, int rate,
    std::optional<double> trim_start_seconds, std::optional<double> trim_end_seconds,
    RawSamples samples, const std::optional<std::filesystem::path>& output_path = std::nullopt);

// The volume filter for a gain in decibels: "volume=8.500dB", "volume=-2.250dB".
std::string volume_filter(double gain_db);

// ffprobe printing the input's duration as one bare number.
std::vector<std::string> build_ffprobe_command(const std::filesystem::path& ffprobe_path,
                                               const std::filesystem::path& input_path);

}  // namespace quillmere::tools
