// SDL2's audio: the whole WAV is decoded once and queued on a device opened
// with the file's own format, so SDL converts to what the hardware takes.
#include <SDL.h>

#include <mutex>
#include <string>

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/sound.h"

namespace quillmere::platform {

namespace {

std::mutex sound_mutex;
bool audio_started = false;
SDL_AudioDeviceID device = 0;

void close_device_locked() {
  if (device != 0) {
    SDL_CloseAudioDevice(device);
    device = 0;
  }
}

[[noreturn]] void fail(const char* what) {
  throw Error(std::string("Não foi possível reproduzir o áudio: ") + what);
}

void start_audio_locked() {
  if (!audio_started) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) fail(SDL_GetError());
    audio_started = true;
  }
}

}  // namespace

void ensure_sound_available() {
  std::lock_guard lock(sound_mutex);
  start_audio_locked();
}

void play_sound_async(const std::filesystem::path& wav) {
  std::lock_guard lock(sound_mutex);
  start_audio_locked();
  close_device_locked();

  SDL_AudioSpec format{};
  Uint8* samples = nullptr;
  Uint32 length = 0;
  const std::string file = path_to_utf8(wav);
  if (!SDL_LoadWAV(file.c_str(), &format, &samples, &length)) fail(SDL_GetError());
  format.callback = nullptr;  // queued, not pulled
  device = SDL_OpenAudioDevice(nullptr, 0, &format, nullptr, 0);
  if (device == 0) {
    SDL_FreeWAV(samples);
    fail(SDL_GetError());
  }
  const int queued = SDL_QueueAudio(device, samples, length);
  SDL_FreeWAV(samples);
  if (queued != 0) {
    close_device_locked();
    fail(SDL_GetError());
  }
  SDL_PauseAudioDevice(device, 0);
}

void stop_sound() noexcept {
  std::lock_guard lock(sound_mutex);
  close_device_locked();
}

}  // namespace quillmere::platform
