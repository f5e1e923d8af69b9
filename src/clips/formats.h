// The output formats the program writes: the window's list, the console
// program's --formato and the names the clips get all come from this table.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quillmere::clips {

struct Format {
  const char* label;     // as the window lists it
  int sample_rate;       // Hz; every format is 16-bit PCM mono WAV
  const char* option;    // the console program's --formato value
  const char* name_end;  // what a clip's default name ends with
};

// What every default name ends with, whatever the rate: the program's own
// clips are told apart by it when a folder is scanned.
inline constexpr std::string_view kOwnClipNameEnd = "hz_mono_pcm16.wav";

// The first row is the default.
inline constexpr std::array<Format, 2> kFormats{{
    {"SvxLink (WAV PCM 16-bit, mono, 16000 Hz)", 16000, "svxlink", "_16000hz_mono_pcm16.wav"},
    {"EchoLink (WAV PCM 16-bit, mono, 8000 Hz)", 8000, "echolink", "_8000hz_mono_pcm16.wav"},
}};

static_assert([] {
  for (const Format& format : kFormats) {
    if (!std::string_view(format.name_end).ends_with(kOwnClipNameEnd)) return false;
  }
  return true;
}());

// The extensions of the audio files a folder is scanned for, lower case.
inline constexpr std::array<std::string_view, 9> kAudioExtensions = {
    ".mp3", ".wav", ".ogg", ".oga", ".opus", ".flac", ".m4a", ".aac", ".wma"};

// True for a file name with one of kAudioExtensions, in any letter case,
// after at least one other letter.
bool is_audio_file_name(std::string_view file_name);

// The row whose label is exactly `label`, else the first row.
const Format& format_for_label(std::string_view label);
// The row whose --formato value is exactly `option`; none for anything else.
const Format* format_for_option(std::string_view option);
// The row of that rate; none for a rate no format writes.
const Format* format_for_rate(int sample_rate);

}  // namespace quillmere::clips
