// The floor of a window program, for the window measurements: a bare SDL
// window surface of the given size, filled once, that waits for events and
// does nothing with them until it is closed. With a wake interval it wakes
// that often as well, as a frame-paced program would.
//   sdl_floor WIDTH HEIGHT [WAKE_MS]
#include <SDL.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const int width = argc > 1 ? std::atoi(argv[1]) : 640;
  const int height = argc > 2 ? std::atoi(argv[2]) : 480;
  const int wakeMs = argc > 3 ? std::atoi(argv[3]) : -1;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  // The plain window surface on X11, as the editor's window has; on Wayland
  // SDL 2.26 has none and makes the surface through its renderer.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && SDL_strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window = SDL_CreateWindow("SDL floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
  if (window == nullptr) return 1;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return 1;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0xAA));
  SDL_UpdateWindowSurface(window);
  SDL_Event event;
  for (;;) {
    const int got = wakeMs < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, wakeMs);
    if (got == 0) continue;
    if (event.type == SDL_QUIT) break;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) SDL_UpdateWindowSurface(window);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
