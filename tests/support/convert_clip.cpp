// One clip converted by the conversion the window runs (convert_verified),
// for the tests that judge its result from outside the program:
//   qm_convert_clip FFMPEG INPUT OUTPUT RATE START END [--normalizar]
//                   [--cortar-silencio]
// Prints what it did besides the cut (the air summary, the note on the
// completing silence), one line each; ends with 1 and the reason on
// standard error when the conversion fails.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "clips/shortest_clip.h"
#include "platform/paths.h"
#include "tools/air_level.h"
#include "tools/verified_conversion.h"

int main(int argc, char** argv) {
  using namespace quillmere;
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s FFMPEG INPUT OUTPUT RATE START END [options]\n", argv[0]);
    return 2;
  }
  tools::Conversion c;
  c.ffmpeg = platform::path_from_utf8(argv[1]);
  c.input = platform::path_from_utf8(argv[2]);
  c.output = platform::path_from_utf8(argv[3]);
  c.sample_rate = std::atoi(argv[4]);
  c.trim_start = std::strtod(argv[5], nullptr);
  c.trim_end = std::strtod(argv[6], nullptr);
  c.expected = clips::ExpectedLength{*c.trim_end - *c.trim_start, false};
  for (int i = 7; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--normalizar") c.air.normalize = true;
    if (option == "--cortar-silencio") c.air.trim_silence = true;
  }
  try {
    const tools::ConvertedClip done = tools::convert_verified(c);
    if (done.air) std::printf("%s\n", tools::air_cut_summary(*done.air, c.air).c_str());
    if (done.completing_silence > 0) {
      std::printf("%s\n", clips::completed_with_silence_note(c.sample_rate).c_str());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
