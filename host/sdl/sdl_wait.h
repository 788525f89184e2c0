// Waiting for input without spinning or waking for nothing, on the display
// connection under the SDL window, and that connection itself.
//
// SDL's own wait pumps every event source several times on each wake-up,
// so: without a window nothing can arrive, and the wait is on the caller's
// descriptor alone; on X11 the wait is on the display connection itself,
// pumping only when something came; on Wayland on the connection too (with
// a descriptor to watch as well), so that what the compositor sends the
// presenter (a buffer given back, a new output scale) ends the wait as input
// does, except while a key is held, whose repeat only SDL's own wait times;
// otherwise SDL's wait, looking at a descriptor once a frame.
//
// The X11 connection is also there for putting SDL's idea of the buttons
// right, and both connections for telling when the display is lost: on
// Wayland SDL then only sends a quit, as the window's close button does, and
// the program must not take it for one. Only sdl_wait.cpp includes the X11
// headers (they define names such as None and Bool).
#pragma once

#include <SDL.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "machine/host.h"

struct wl_display;

namespace sdlhost {

// The X11 display connection under an SDL window.
struct X11Link {
  void* display = nullptr;   // the Xlib Display
  unsigned long window = 0;  // the window's X id
  int fd = -1;               // its connection, or -1 off X11
};

// The connection of a window on SDL's X11 driver; an empty link otherwise.
X11Link FindX11(SDL_Window* window);
// Events that Xlib has read in but SDL has not taken yet.
int X11Queued(const X11Link& link);
// Sends the window a release of an SDL button (SDL_BUTTON_LEFT...), for a
// release that happened where the window could not see it: SDL then takes
// the button as up, as it is, and takes its next press.
void X11SendRelease(const X11Link& link, int sdlButton);

// From now on a connection that breaks (the X server ended) sets *lost and
// says nothing, instead of Xlib's line and its exit(1); the calls on it
// after that do nothing. Where Xlib cannot be told so (before 1.7), it
// stays as Xlib has it.
void X11CatchLoss(const X11Link& link, bool* lost);
// On a broken connection: the notice that the window is unmapped, which SDL
// waits for as it hides the window and which no server will send now, put
// into Xlib's queue, so that SDL can close the window and let go of the
// display as on a working one.
void X11StandInForUnmap(const X11Link& link);
// The display's name, as the program was given it (":0").
std::string X11Name(const X11Link& link);

// The Wayland display connection under an SDL window.
struct WaylandLink {
  wl_display* display = nullptr;  // null off Wayland
  std::string name;               // the socket, as the program was given it
};

// The connection of a window on SDL's Wayland driver; an empty link otherwise.
WaylandLink FindWayland(SDL_Window* window);
// Why the connection has failed ("Broken pipe"); empty while it works.
std::string WaylandFailure(const WaylandLink& link);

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
  bool WaitOnce(bool videoReady, bool windowOpen, std::vector<machine::InputEvent>& out, int waitMs, int wakeFd);

 private:
  using Clock = std::chrono::steady_clock;
  // Handles the events SDL holds; how many there were.
  int Drain(std::vector<machine::InputEvent>& out);
  // The ways to wait, one for each kind of connection (WaitOnce picks).
  bool WaitWithoutWindow(bool videoReady, std::vector<machine::InputEvent>& out, int waitMs, int wakeFd);
  bool WaitOnX11(std::vector<machine::InputEvent>& out, int waitMs, int wakeFd);
  bool WaitOnWayland(std::vector<machine::InputEvent>& out, int waitMs, int wakeFd);
  bool WaitOnSdl(std::vector<machine::InputEvent>& out, int waitMs, int wakeFd);

  Handler handler_;
  News news_;
  X11Link x11_;
  int waylandFd_ = -1;
  bool pumpPending_ = true;
  Clock::time_point lastPump_{};
};

}  // namespace sdlhost
