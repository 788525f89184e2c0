#include "host/sdl/sdl_bell.h"

#include <dlfcn.h>

#include "host/common/bell_tone.h"

namespace sdlhost {
namespace {

// The device is closed this long after the last tone and opened again by
// the next.
constexpr auto kAudioIdle = std::chrono::seconds(2);

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA's error messages (a machine without a sound card prints several at
// the first tone), before the audio subsystem starts. The library is opened
// by name, as SDL itself opens it, so nothing is needed to build; where it
// is missing there is nothing to silence. It stays loaded: SDL's own later
// open finds the same library, handler set.
void QuietAudioLibraries() {
  using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (auto set = reinterpret_cast<SetHandler>(alsa != nullptr ? dlsym(alsa, "snd_lib_error_set_handler") : nullptr))
    set(SilentAlsaError);
}

}  // namespace

Bell::~Bell() { Close(); }

void Bell::Close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void Bell::Ring() {
  if (failed_) return;
  if (device_ == 0) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) QuietAudioLibraries();
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      failed_ = true;
      return;
    }
    SDL_AudioSpec want{};
    want.freq = hostcommon::kBellRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) {
      failed_ = true;
      return;
    }
    if (tone_.empty()) tone_ = hostcommon::BellTone();
  }
  const auto bytes = static_cast<Uint32>(tone_.size() * sizeof(int16_t));
  // A tone still waiting to be played stands for this one too.
  if (SDL_GetQueuedAudioSize(device_) < bytes) SDL_QueueAudio(device_, tone_.data(), bytes);
  SDL_PauseAudioDevice(device_, 0);
  lastRing_ = Clock::now();
}

void Bell::Settle() {
  if (device_ == 0 || SDL_GetQueuedAudioSize(device_) != 0) return;
  if (Clock::now() - lastRing_ < kAudioIdle) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

int Bell::IdleDeadlineMs() const {
  if (device_ == 0) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(kAudioIdle - (Clock::now() - lastRing_));
  // A tone still playing past the idle time is looked at again shortly.
  return left.count() > 0 ? static_cast<int>(left.count()) : 100;
}

}  // namespace sdlhost
