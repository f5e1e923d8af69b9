// A sound pack checked as SvxLink reads it, before it goes on the air: every
// clip read from its own bytes (no ffmpeg), judged by what SvxLink would do
// with it, and, against a pack known to be complete, the clips missing or
// misnamed. Nothing is written. Samples are read in blocks, so that memory
// stays the same whatever the number and the length of the clips.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clips/clip_check.h"

namespace quillmere::clips {

// Levenshtein distance in code points between two UTF-8 texts, stopping
// early once it exceeds `limit` (the result is then limit + 1).
std::size_t edit_distance(std::string_view a, std::string_view b, std::size_t limit);

struct PackCheckSummary {
  std::uint64_t files_read = 0;
  std::uint64_t erros = 0;
  std::uint64_t avisos = 0;
  // With a reference: the reference's clips found in the pack, and its total
  // (times the number of folders compared).
  std::uint64_t reference_present = 0;
  std::uint64_t reference_total = 0;
};

// Called once per finding, in the order the pack is walked; the path is the
// target's path joined with the path below it.
using FindingSink = std::function<void(const std::filesystem::path&, const Finding&)>;

// Checks each target (a file, or a folder walked with all its sub-folders;
// a link to a folder is entered unless it leads back up the walk) at `sample_rate`; with
// `reference`, compares each target folder with it. Every target must exist.
PackCheckSummary check_pack(const std::vector<std::filesystem::path>& targets, int sample_rate,
                            const std::optional<std::filesystem::path>& reference,
                            const FindingSink& sink);

}  // namespace quillmere::clips
