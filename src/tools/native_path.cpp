/*
 * Rewrites a path's text for a command line. A drive and the leading separators become a prefix,
 * and the remaining components, minus empty and "." ones, are rejoined with the style's separator.
 * The overloads pick the running platform's style, and path_identity_text folds case on Windows
 * for comparisons.
 */
#include "tools/native_path.h"

#include "platform/paths.h"
#include "platform/platform_facts.h"
#include "tools/text_util.h"

namespace quillmere::tools {

namespace {

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string native_path_text(std::string_view path, PathStyle style) {
  const bool windows = style == PathStyle::windows;
  const char sep = windows ? '\\' : '/';
  auto is_sep = [windows](char c) { return c == '/' || (windows && c == '\\'); };

  std::string prefix;
  std::string_view rest = path;
  if (windows && rest.size() >= 2 && rest[1] == ':' && is_ascii_letter(rest[0])) {
    prefix = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  size_t leading = 0;
  while (leading < rest.size() && is_sep(rest[leading])) ++leading;
  if (leading == 2 && prefix.empty()) {
    prefix += std::string(2, sep);  // \\server\share, or POSIX's "//"
  } else if (leading > 0) {
    prefix += sep;
  }
  rest.remove_prefix(leading);

  std::string body;
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !is_sep(rest[end])) ++end;
    const std::string_view part = rest.substr(0, end);
    if (!part.empty() && part != ".") {
      if (!body.empty()) body += sep;
      body += part;
    }
    rest.remove_prefix(end);
    while (!rest.empty() && is_sep(rest.front())) rest.remove_prefix(1);
  }
  std::string text = prefix + body;
  // An empty result, from "" or "./.", becomes "."; a bare "C:" keeps its prefix and stays "C:".
  return text.empty() ? "." : text;
}

std::string native_path_text(std::string_view path) {
  return native_path_text(path, platform::kWindows ? PathStyle::windows : PathStyle::posix);
}

std::string native_path_text(const std::filesystem::path& path) {
  return native_path_text(platform::path_to_utf8(path));
}

std::string path_identity_text(const std::filesystem::path& path) {
  const std::string text = native_path_text(path);
  return platform::kWindows ? fold_case(text) : text;
}

}  // namespace quillmere::tools
