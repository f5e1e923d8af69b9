#include "tool_like_names.h"

#include "platform/paths.h"
#include "test_support.h"

namespace quillmere::test {

namespace {

// On Windows a name holds no colon, so the protocols cannot be spelt there;
// what is left is an option's dash, and the forms a Windows path takes.
#ifdef _WIN32
const NamedTone kNames[] = {
    {"-traço.mp3", 0.7},
    {"subfile,,start,0,end,400,,x.mp3", 0.9},
    {"Música ção.mp3", 1.1},
};
#else
const NamedTone kNames[] = {
    {"concat:x.mp3", 0.7},                      // would join x.mp3's sound
    {"pipe:0.mp3", 0.9},                        // would read standard input
    {"http:y.mp3", 1.1},                        // would look the host y.mp3 up
    {"file:z.mp3", 1.3},                        // would read z.mp3
    {"subfile,,start,0,end,400,,:x.mp3", 1.5},  // would read 400 bytes of x.mp3
    {"-traço.mp3", 1.7},                        // would be an option to ffprobe
};
#endif
// What a protocol would have read instead.
const NamedTone kDecoys[] = {{"x.mp3", 2.5}, {"z.mp3", 2.9}};

}  // namespace

std::span<const NamedTone> tool_like_names() {
  return kNames;
}

std::span<const NamedTone> tool_like_decoys() {
  return kDecoys;
}

void make_named_tone(const std::filesystem::path& folder, const NamedTone& named) {
  const std::filesystem::path plain = folder / "tom.mp3";
  make_tone(platform::path_to_utf8(plain), named.seconds);
  std::filesystem::rename(plain, folder / platform::path_from_utf8(named.name));
}

}  // namespace quillmere::test
