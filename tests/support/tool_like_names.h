// Input names that a tool could read as something else: a protocol, an
// option, a part of another file. Each name has a tone of a length of its
// own, so that a clip shows which file it came from; the decoys hold what a
// protocol would read instead.
#pragma once

#include <filesystem>
#include <span>

namespace quillmere::test {

struct NamedTone {
  const char* name;
  double seconds;
};

std::span<const NamedTone> tool_like_names();
std::span<const NamedTone> tool_like_decoys();

// A tone as an MP3 in `folder` under `named.name`, which no tool is asked to
// read: made under a plain name, then renamed.
void make_named_tone(const std::filesystem::path& folder, const NamedTone& named);

}  // namespace quillmere::test
