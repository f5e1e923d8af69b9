// An MP3 whose length a probe misreads, for the tests of what the program
// does when the length it was told is not the audio's.
#pragma once

#include <string>

namespace quillmere::test {

// Makes an MP3 of `seconds` (more than 1) with ffmpeg's sine source: no
// frame index, and a first second at a far lower bit rate than the rest, so
// that a length estimated from the first frame's rate comes out much longer
// than the audio.
void make_misread_mp3(const std::string& path, double seconds);

}  // namespace quillmere::test
