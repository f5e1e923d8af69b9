// Playing a WAV file in the background, one sound at a time.
//
// Windows: PlaySoundW with SND_FILENAME | SND_ASYNC. Linux: SDL2 audio
// (SDL_AUDIODRIVER=dummy runs the whole path without a sound card).
#pragma once

#include <filesystem>

namespace quillmere::platform {

// Throws quillmere::Error when this process cannot play sound at all.
void ensure_sound_available();

// Starts playing the file and returns at once; a sound already playing is
// replaced. Throws quillmere::Error when the sound cannot be started.
void play_sound_async(const std::filesystem::path& wav);

// Stops whatever this process is playing. Never fails: a missing sound
// facility or nothing playing is fine.
void stop_sound() noexcept;

}  // namespace quillmere::platform
