#include <windows.h>
#include <mmsystem.h>

#include "platform/error.h"
#include "platform/sound.h"

namespace quillmere::platform {

// winmm is part of every Windows; whether a device plays the sound is
// PlaySoundW's own business (it falls back to the default device).
void ensure_sound_available() {}

void play_sound_async(const std::filesystem::path& wav) {
  // https://learn.microsoft.com/windows/win32/multimedia/the-playsound-function
  if (!PlaySoundW(wav.c_str(), nullptr, SND_FILENAME | SND_ASYNC)) {
    throw Error("Não foi possível reproduzir o áudio.");
  }
}

void stop_sound() noexcept { PlaySoundW(nullptr, nullptr, SND_ASYNC); }

}  // namespace quillmere::platform
