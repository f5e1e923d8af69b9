/*
 * Lookups over kFormats by label, option or sample rate, each a linear scan where the first match
 * wins.
 */
#include "tools/formats.h"

namespace quillmere::tools {

const Format& format_for_label(std::string_view label) {
  for (const Format& format : kFormats) {
    if (label == format.label) return format;
  }
  // An unknown label falls back to the first format; the other two lookups return null instead.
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

}  // namespace quillmere::tools
