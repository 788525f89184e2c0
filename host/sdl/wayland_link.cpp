#include "host/sdl/wayland_link.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sdlhost {

WaylandLink FindWayland(SDL_Window* window) {
  WaylandLink link;
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WAYLAND &&
      info.info.wl.display != nullptr) {
    link.display = info.info.wl.display;
    // The connection was made as libwayland makes it: a socket handed over
    // in WAYLAND_SOCKET, else the one WAYLAND_DISPLAY names, else wayland-0.
    const char* handed = std::getenv("WAYLAND_SOCKET");
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (handed != nullptr && handed[0] != '\0') {
      link.name = "handed over in WAYLAND_SOCKET";
    } else {
      link.name = name != nullptr && name[0] != '\0' ? name : "wayland-0";
    }
  }
#else
  (void)window;
#endif
  return link;
}

std::string WaylandFailure(const WaylandLink& link) {
  if (link.display == nullptr) return "";
  const int error = wl_display_get_error(link.display);
  if (error == 0) return "";
  // A protocol error is the compositor ending the connection on purpose.
  return error == EPROTO ? "a protocol error" : std::strerror(error);
}

}  // namespace sdlhost
