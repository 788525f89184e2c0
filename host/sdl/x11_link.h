// The X11 display connection under an SDL window, for waiting on it directly
// and for putting SDL's idea of the buttons right. Only x11_link.cpp
// includes the X11 headers (they define names such as None and Bool).
#pragma once

#include <string>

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

}  // namespace sdlhost
