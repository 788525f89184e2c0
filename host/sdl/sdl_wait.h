// Waiting for input without spinning or waking for nothing. SDL's own wait
// pumps every event source several times on each wake-up, so: on X11 the
// wait is on the display connection itself, pumping only when something
// came; on Wayland on the connection too (with a descriptor to watch as
// well), so that what the compositor sends the presenter (a buffer given
// back, a new output scale) ends the wait as input does, except while a key
// is held, whose repeat only SDL's own wait times; otherwise SDL's wait,
// looking at a descriptor once a frame.
#pragma once

#include <SDL.h>

#include <chrono>
#include <functional>
#include <vector>

#include "host/sdl/x11_link.h"
#include "machine/host.h"

namespace sdlhost {

class EventWait {
 public:
  // Turns one SDL event into input.
  using Handler = std::function<void(const SDL_Event&, std::vector<machine::InputEvent>&)>;
  // Takes in what the display sent the presenter; true when there is
  // something to show now.
  using News = std::function<bool()>;
  EventWait(Handler handler, News news) : handler_(std::move(handler)), news_(std::move(news)) {}

  // A window opened (its X11 connection, or its Wayland one, or neither),
  // or closed.
  void Attach(const X11Link& x11, int waylandFd);
  void Detach();

  // Takes the window system's events into SDL's queue.
  void Pump();
  // SDL calls since the last pump may have read events in (presenting
  // waits for the display): the next wait pumps first.
  void PumpDue() { pumpPending_ = true; }

  // One wait for input of up to waitMs (kWaitForever: no limit), the window
  // open or not; true when input, the presenter's news or wakeFd ended it.
  bool WaitOnce(bool videoReady, bool windowOpen, std::vector<machine::InputEvent>& out, int waitMs,
                int wakeFd);

 private:
  using Clock = std::chrono::steady_clock;
  // Handles the events SDL holds; how many there were.
  int Drain(std::vector<machine::InputEvent>& out);
  bool WaitOnWayland(std::vector<machine::InputEvent>& out, int waitMs, int wakeFd);

  Handler handler_;
  News news_;
  X11Link x11_;
  int waylandFd_ = -1;
  bool pumpPending_ = true;
  Clock::time_point lastPump_{};
};

}  // namespace sdlhost
