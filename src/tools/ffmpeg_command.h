// The argument lists of ffmpeg and ffprobe: the whole contract with the
// tools lies here. Each element is exactly one argument; no shell sees them.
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

// The volume filter for a gain in decibels: "volume=8.500dB", "volume=-2.250dB".
std::string volume_filter(double gain_db);

// ffprobe printing the input's duration as one bare number.
std::vector<std::string> build_ffprobe_command(const std::filesystem::path& ffprobe_path,
                                               const std::filesystem::path& input_path);

}  // namespace quillmere::tools
