// From the command line's ENTRADAs to the list of conversions: folders
// expanded, outputs named, and the inputs that must not run (named twice,
// or writing where another input writes) set apart before anything runs,
// with every folder or file of the scan that could not be read.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/options.h"

namespace quillmere::cli {

struct Job {
  std::filesystem::path input;
  std::filesystem::path output;
};

// An input that is not converted, or a folder or file that the scan could
// not read, and why.
struct Refusal {
  std::filesystem::path input;
  std::string reason;
};

struct Plan {
  std::vector<Job> jobs;
  std::vector<Refusal> refused;
};

// True for a file name with one of the audio extensions a folder is scanned
// for, in any letter case.
bool is_audio_file_name(const std::string& file_name);

// Throws UsageError for an ENTRADA that does not exist.
Plan make_plan(const Options& options);

}  // namespace quillmere::cli
