// The X11 display connection under an SDL window, for waiting on it directly
// and for putting SDL's idea of the buttons right. Only x11_link.cpp
// includes the X11 headers (they define names such as None and Bool).
#pragma once

struct SDL_Window;

namespace sdlhost {

struct X11Link {
  void* display = nullptr;  // the Xlib Display
  unsigned long window = 0; // the window's X id
  int fd = -1;              // its connection, or -1 off X11
};

// The connection of a window on SDL's X11 driver; an empty link otherwise.
X11Link FindX11(SDL_Window* window);
// Events that Xlib has read in but SDL has not taken yet.
int X11Queued(const X11Link& link);
// Sends the window a release of an SDL button (SDL_BUTTON_LEFT...), for a
// release that happened where the window could not see it: SDL then takes
// the button as up, as it is, and takes its next press.
void X11SendRelease(const X11Link& link, int sdlButton);

}  // namespace sdlhost
