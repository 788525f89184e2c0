// The X11 display connection under an SDL window, for waiting on it directly.
// Only x11_link.cpp includes the X11 headers (they define names such as None
// and Bool).
#pragma once

struct SDL_Window;

namespace sdlhost {

struct X11Link {
  void* display = nullptr;  // the Xlib Display
  int fd = -1;              // its connection, or -1 off X11
};

// The connection of a window on SDL's X11 driver; an empty link otherwise.
X11Link FindX11(SDL_Window* window);
// Events that Xlib has read in but SDL has not taken yet.
int X11Queued(const X11Link& link);

}  // namespace sdlhost
