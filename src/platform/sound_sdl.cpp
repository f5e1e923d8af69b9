// SDL2's audio: the whole WAV is decoded once and queued on a device opened
// with the file's own format, so SDL converts to what the hardware takes.
//
// SDL2 and the two dozen libraries it brings (sound servers, codecs,
// display back ends) are loaded on the first use of sound, not with the
// program: most runs never play a preview, and loading them at start-up
// cost the window's first paint several milliseconds and the idle process
// several MiB. SDL's header gives the types and the names; each function
// is looked up once in the library loaded then.
#include <SDL.h>
#include <dlfcn.h>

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

[[noreturn]] void fail(const char* what) {
  throw Error(std::string("Não foi possível reproduzir o áudio: ") + what);
}

// The SDL functions this file calls, from the library loaded at first use.
struct Sdl {
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_GetError) GetError;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&SDL_RWFromFile) RWFromFile;
  decltype(&SDL_LoadWAV_RW) LoadWAV_RW;
  decltype(&SDL_FreeWAV) FreeWAV;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_QueueAudio) QueueAudio;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
};

template <class F>
void look_up(void* library, const char* name, F& function) {
  // dlsym returns a data pointer; the cast through it names the real type.
  function = reinterpret_cast<F>(dlsym(library, name));
  if (function == nullptr) fail(dlerror());
}

// Loads the library once; the handle stays for the life of the process.
const Sdl& sdl_locked() {
  static Sdl sdl{};
  static bool loaded = false;
  if (loaded) return sdl;
  void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) fail(dlerror());
  look_up(library, "SDL_SetHint", sdl.SetHint);
  look_up(library, "SDL_InitSubSystem", sdl.InitSubSystem);
  look_up(library, "SDL_GetError", sdl.GetError);
  look_up(library, "SDL_CloseAudioDevice", sdl.CloseAudioDevice);
  look_up(library, "SDL_RWFromFile", sdl.RWFromFile);
  look_up(library, "SDL_LoadWAV_RW", sdl.LoadWAV_RW);
  look_up(library, "SDL_FreeWAV", sdl.FreeWAV);
  look_up(library, "SDL_OpenAudioDevice", sdl.OpenAudioDevice);
  look_up(library, "SDL_QueueAudio", sdl.QueueAudio);
  look_up(library, "SDL_PauseAudioDevice", sdl.PauseAudioDevice);
  loaded = true;
  return sdl;
}

// A device is open only after audio has started, so SDL is loaded then.
void close_device_locked() {
  if (device != 0) {
    sdl_locked().CloseAudioDevice(device);
    device = 0;
  }
}

const Sdl& start_audio_locked() {
  const Sdl& sdl = sdl_locked();
  if (!audio_started) {
    // SDL's audio brings its events, which would catch SIGINT and SIGTERM
    // and turn them into a quit event nobody here reads: after the first
    // preview the program would no longer end on either.
    // https://wiki.libsdl.org/SDL2/SDL_HINT_NO_SIGNAL_HANDLERS
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) fail(sdl.GetError());
    audio_started = true;
  }
  return sdl;
}

}  // namespace

void ensure_sound_available() {
  std::lock_guard lock(sound_mutex);
  start_audio_locked();
}

void play_sound_async(const std::filesystem::path& wav) {
  std::lock_guard lock(sound_mutex);
  const Sdl& sdl = start_audio_locked();
  close_device_locked();

  SDL_AudioSpec format{};
  Uint8* samples = nullptr;
  Uint32 length = 0;
  const std::string file = path_to_utf8(wav);
  // What SDL_LoadWAV expands to.
  if (!sdl.LoadWAV_RW(sdl.RWFromFile(file.c_str(), "rb"), 1, &format, &samples, &length)) {
    fail(sdl.GetError());
  }
  format.callback = nullptr;  // queued, not pulled
  device = sdl.OpenAudioDevice(nullptr, 0, &format, nullptr, 0);
  if (device == 0) {
    sdl.FreeWAV(samples);
    fail(sdl.GetError());
  }
  const int queued = sdl.QueueAudio(device, samples, length);
  sdl.FreeWAV(samples);
  if (queued != 0) {
    close_device_locked();
    fail(sdl.GetError());
  }
  sdl.PauseAudioDevice(device, 0);
}

void stop_sound() noexcept {
  std::lock_guard lock(sound_mutex);
  close_device_locked();
}

}  // namespace quillmere::platform
