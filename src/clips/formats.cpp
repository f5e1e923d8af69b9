/*
 * Looks rows of kFormats up by label, --formato value or rate, and tests a file name against the
 * audio extensions.
 */
#include "clips/formats.h"

#include <algorithm>

#include "platform/text.h"

namespace quillmere::clips {

bool is_audio_file_name(std::string_view file_name) {
  const std::string name = platform::ascii_lower(file_name);
  return std::any_of(kAudioExtensions.begin(), kAudioExtensions.end(),
                     [&](std::string_view extension) {
                       // The name must be longer than the extension, so ".mp3" alone is false and
                       // "a.MP3" is true.
                       return name.size() > extension.size() && name.ends_with(extension);
                     });
}

const Format& format_for_label(std::string_view label) {
  for (const Format& format : kFormats) {
    if (label == format.label) return format;
  }
  // An unknown label falls back to the default first row, never to none.
  return kFormats.front();
}

const Format* format_for_option(std::string_view option) {
  for (const Format& format : kFormats) {
    if (option == format.option) return &format;
  }
  return nullptr;
}

const Format* format_for_rate(int sample_rate) {
  for (const Format& format : kFormats) {
    if (sample_rate == format.sample_rate) return &format;
  }
  return nullptr;
}

}  // namespace quillmere::clips
