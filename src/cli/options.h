// The console program's command line: what `quillmere-cli --help` explains.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace quillmere::cli {

// A command line that cannot be run: its message says why, for standard
// error, and the program ends with status 2.
class UsageError : public Error {
 public:
  using Error::Error;
};

struct Options {
  int sample_rate = 16000;
  std::optional<std::filesystem::path> output_dir;
  bool recursive = false;
  bool keep_names = false;  // each clip under its own name, with ".wav"
  bool overwrite = false;
  bool normalize = false;
  bool trim_silence = false;
  std::optional<double> start;
  std::optional<double> end;
  int jobs = 0;  // 0: one per core
  std::optional<std::filesystem::path> ffmpeg;
  std::vector<std::string> inputs;
  // --verificar: the inputs are checked as they are, nothing is converted.
  bool verify = false;
  std::optional<std::filesystem::path> reference;
  bool help = false;
  bool version = false;
};

// Reads the arguments (without the program's name). Throws UsageError.
Options parse_options(const std::vector<std::string>& args);

// Seconds as a user types them: "90", "1.5" or "1,5"; none for anything else,
// negative numbers and non-finite ones included.
std::optional<double> parse_seconds(const std::string& text);

extern const char* const kHelpText;

}  // namespace quillmere::cli
