#include "host/sdl/x11_link.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace sdlhost {

X11Link FindX11(SDL_Window* window) {
  X11Link link;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
      info.info.x11.display != nullptr) {
    link.display = info.info.x11.display;
    link.fd = ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
  return link;
}

int X11Queued(const X11Link& link) {
#if defined(SDL_VIDEO_DRIVER_X11)
  return link.display != nullptr ? QLength(static_cast<Display*>(link.display)) : 0;
#else
  (void)link;
  return 0;
#endif
}

}  // namespace sdlhost
