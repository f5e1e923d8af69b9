// From the command line's ENTRADAs to the list of conversions: folders
// expanded, outputs named, and the inputs that must not run (writing where
// another input writes) set apart before anything runs, with every folder
// or file of the scan that could not be read, and every entry the scan met
// but did not take, with why. An input named more than once, in whatever
// spelling, is one input.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/options.h"

namespace quillmere::cli {

struct Job {
  std::filesystem::path input;
  std::filesystem::path output;
};

// With names kept, a link of a folder's tree that leads to a clip of the
// same tree: in the output it stands for that clip's converted one.
struct LinkJob {
  std::filesystem::path input;  // the link
  std::filesystem::path output;
  std::size_t target;  // the job of the clip it leads to, in Plan::jobs
};

// An input that is not converted, or a folder or file that the scan could
// not read, and why.
struct Refusal {
  std::filesystem::path input;
  std::string reason;
};

struct Plan {
  std::vector<Job> jobs;
  std::vector<LinkJob> links;
  std::vector<Refusal> refused;
  // Entries of a folder that are not clips to convert (no audio extension,
  // hidden, the program's own clips, subfolders without --recursivo): no
  // failure, but named, so that nothing is passed over without a word.
  std::vector<Refusal> left_out;
};

// Throws UsageError for an ENTRADA that does not exist, and with names kept
// for an output folder that is an ENTRADA's folder or lies below it.
Plan make_plan(const Options& options);

}  // namespace quillmere::cli
