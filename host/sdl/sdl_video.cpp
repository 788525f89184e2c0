#include "host/sdl/sdl_video.h"

#include <SDL.h>

#include <algorithm>

#include "host/sdl/sdl_quiet.h"
#include "host/sdl/wayland_egl.h"

namespace sdlhost {

bool StandInDriver(std::string_view name) {
  for (std::string_view standIn : {"offscreen", "dummy", "evdev"}) {
    // Sizes are compared first because std::equal reads as many characters of standIn as name has:
    // "Dummy" matches, "dummy2" does not.
    if (name.size() == standIn.size() &&
        std::equal(name.begin(), name.end(), standIn.begin(),
                   [](char a, char b) { return SDL_tolower(a) == SDL_tolower(b); }))
      return true;
  }
  return false;
}

bool StartVideo() {
  // Hints the environment can still override.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");          // Ctrl+C stays the terminal's
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");    // the plain window surface
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  QuietVideoLibraries();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    ReportNoDisplay(nullptr);
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || StandInDriver(driver)) {
    ReportNoDisplay(driver);
    // The start itself succeeded here, so it has to be undone.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  OfferWindowOnlyEgl();
  return true;
}

}  // namespace sdlhost
