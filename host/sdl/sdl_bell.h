// The bell: a square wave of about 900 Hz for a fraction of a second, queued
// whole without blocking. The audio device opens at the first tone (silent
// for good when it cannot) and closes once idle, since an open device keeps
// a thread waking.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace sdlhost {

class Bell {
 public:
  Bell() = default;
  ~Bell();
  Bell(const Bell&) = delete;
  Bell& operator=(const Bell&) = delete;

  void Ring();
  // Closes the device now (before SDL stops).
  void Close();
  // Closes the device when it has been idle long enough.
  void Settle();
  // Milliseconds until the open device may be closed (at least 1), or -1
  // when none is open: the host's waits wake for it.
  int IdleDeadlineMs() const;

 private:
  using Clock = std::chrono::steady_clock;
  bool failed_ = false;
  SDL_AudioDeviceID device_ = 0;
  std::vector<int16_t> tone_;
  Clock::time_point lastRing_{};
};

}  // namespace sdlhost
