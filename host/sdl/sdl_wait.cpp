#include "host/sdl/sdl_wait.h"

#include <poll.h>

#include <algorithm>

#include "machine/host.h"

namespace sdlhost {
namespace {

using machine::InputEvent;

// On X11 a poll pumps anyway when it finds this long since the last pump.
constexpr auto kQuietPumpInterval = std::chrono::milliseconds(250);
// Without a window nothing can arrive; a wait for ever is cut to this.
constexpr int kNoWindowWaitMs = 16;

// Whether SDL holds a key down: one that may repeat.
bool KeyHeld() {
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  return std::any_of(keys, keys + count, [](Uint8 down) { return down != 0; });
}

// Whether fd has something to read now.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return fd >= 0 && poll(&p, 1, 0) > 0;
}

}  // namespace

void EventWait::Attach(const X11Link& x11, int waylandFd) {
  x11_ = x11;
  waylandFd_ = waylandFd;
  pumpPending_ = true;
}

void EventWait::Detach() {
  x11_ = X11Link{};
  waylandFd_ = -1;
}

void EventWait::Pump() {
  SDL_PumpEvents();
  pumpPending_ = false;
  lastPump_ = Clock::now();
}

int EventWait::Drain(std::vector<InputEvent>& out) {
  SDL_Event event;
  int count = 0;
  for (; SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0; ++count) handler_(event, out);
  return count;
}

bool EventWait::WaitOnWayland(std::vector<InputEvent>& out, int waitMs, int wakeFd) {
  // A pump dispatches what the connection holds (SDL's events, and ours
  // read on the way), then the connection and the descriptor are waited on
  // together, again after a wake that brought neither input nor news.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
  for (;;) {
    Pump();
    // Any event of the window's ends the wait, as SDL's own would: one that
    // brings no input may still ask for a present (the pointer leaving).
    if (Drain(out) > 0 || news_()) return true;
    int left = waitMs;
    if (waitMs > 0) {
      left = static_cast<int>(
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (left <= 0) return false;
    }
    if (waitMs == 0) return Readable(wakeFd);
    pollfd fds[2] = {{waylandFd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(fds, wakeFd >= 0 ? 2 : 1, left) <= 0) return false;
    if (wakeFd >= 0 && fds[1].revents != 0) {
      Pump();
      Drain(out);
      return true;
    }
  }
}

bool EventWait::WaitOnce(bool videoReady, bool windowOpen, std::vector<InputEvent>& out, int waitMs,
                         int wakeFd) {
  if (!videoReady || !windowOpen) {
    // Nothing can arrive without a window; SDL would wait by polling.
    if (videoReady) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) handler_(event, out);
    }
    if (!out.empty()) return true;
    if (waitMs == 0) return Readable(wakeFd);
    pollfd p{wakeFd, POLLIN, 0};
    return poll(&p, wakeFd >= 0 ? 1 : 0, waitMs < 0 ? kNoWindowWaitMs : waitMs) > 0;
  }
  if (x11_.fd >= 0) {
    if (pumpPending_ || X11Queued(x11_) > 0 || Clock::now() - lastPump_ >= kQuietPumpInterval) Pump();
    Drain(out);
    if (!out.empty()) return true;
    if (waitMs == 0) return Readable(wakeFd);
    // The display connection and the caller's descriptor, together.
    pollfd fds[2] = {{x11_.fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(fds, wakeFd >= 0 ? 2 : 1, waitMs) <= 0) return false;
    if (fds[0].revents != 0) {
      Pump();
      Drain(out);
    }
    return true;
  }
  if (waylandFd_ >= 0 && (wakeFd >= 0 || !KeyHeld())) return WaitOnWayland(out, waitMs, wakeFd);
  // SDL's wait blocks on the display by itself; what is queued after it is
  // taken without pumping again. A descriptor to watch as well, where the
  // display has none to wait on with it, is looked at once a frame.
  const bool watch = wakeFd >= 0;
  for (;;) {
    if (watch && Readable(wakeFd)) return true;
    int slice = waitMs;
    if (watch && (slice < 0 || slice > machine::kFrameMs)) slice = machine::kFrameMs;
    SDL_Event event;
    bool got = SDL_WaitEventTimeout(&event, slice) != 0;
    if (!got && slice == 0) return false;
    if (got) {
      while (got) {
        handler_(event, out);
        got = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
      }
      return true;
    }
    if (slice == waitMs) return false;
    if (waitMs > 0) waitMs -= slice;
  }
}

}  // namespace sdlhost
