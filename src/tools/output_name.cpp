/*
 * Builds the names of written clips. default_output_path normalises the path, splits off the final
 * name, drops its last extension and appends the name end of the format for the rate.
 * kept_clip_name does the same for a bare file name, appending ".wav".
 */
#include "tools/output_name.h"

#include "clips/formats.h"
#include "platform/error.h"
#include "platform/platform_facts.h"

namespace quillmere::tools {

namespace {

// The name without its last extension, which starts at the last dot unless
// that dot is the name's first or last letter.
std::string stem_of(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  // Examples: "a.tar.gz" gives "a.tar"; ".bashrc" and "name." stay whole, since their dot is the
  // first or last letter.
  const bool has_extension = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
  return has_extension ? name.substr(0, dot) : name;
}

}  // namespace

std::string default_output_path(std::string_view input_path, int sample_rate, PathStyle style) {
  const std::string path = native_path_text(input_path, style);
  const char sep = style == PathStyle::windows ? '\\' : '/';
  size_t name_start = path.find_last_of(sep);
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  // "C:relative" keeps its drive in front of the name.
  if (style == PathStyle::windows && name_start == 0 && path.size() >= 2 && path[1] == ':') {
    name_start = 2;
  }
  const std::string name = path.substr(name_start);
  // A root such as "C:\" leaves an empty name after its last separator and is refused.
  if (name.empty() || name == ".") {
    throw Error("O arquivo de entrada não tem nome: " + std::string(input_path));
  }
  const clips::Format* format = clips::format_for_rate(sample_rate);
  if (format == nullptr) {
    throw Error("Nenhum formato grava a " + std::to_string(sample_rate) + " Hz.");
  }
  return path.substr(0, name_start) + stem_of(name) + format->name_end;
}

std::string default_output_path(std::string_view input_path, int sample_rate) {
  return default_output_path(input_path, sample_rate,
                             platform::kWindows ? PathStyle::windows : PathStyle::posix);
}

std::string kept_clip_name(std::string_view file_name) {
  const std::string name(file_name);
  // A name holding a separator is refused, since only a bare file name is expected here; on
  // Windows both slashes count.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(platform::kWindows ? "/\\" : "/") != std::string::npos) {
    throw Error("O arquivo de entrada não tem nome: " + name);
  }
  return stem_of(name) + ".wav";
}

}  // namespace quillmere::tools
