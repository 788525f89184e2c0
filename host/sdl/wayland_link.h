// The Wayland display connection under an SDL window, for telling that it
// has failed: SDL then only sends a quit, as the window's close button
// does, and the program must not take it for one.
#pragma once

#include <string>

struct SDL_Window;
struct wl_display;

namespace sdlhost {

struct WaylandLink {
  wl_display* display = nullptr;  // null off Wayland
  std::string name;               // the socket, as the program was given it
};

// The connection of a window on SDL's Wayland driver; an empty link otherwise.
WaylandLink FindWayland(SDL_Window* window);
// Why the connection has failed ("Broken pipe"); empty while it works.
std::string WaylandFailure(const WaylandLink& link);

}  // namespace sdlhost
