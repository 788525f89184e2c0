#include "host/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>

#include "host/common/scale.h"
#include "host/sdl/window_icon.h"
#include "machine/display.h"

namespace sdlhost {
namespace {

using machine::kScreenHeight;
using machine::kScreenWidth;

// Room left on the desktop for the window's frame and title bar.
constexpr int kFrameMarginX = 16;
constexpr int kFrameMarginY = 64;

}  // namespace

SDL_Window* CreateWindow() {
  SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int scale = hostcommon::OpeningScale(usable.w, usable.h, kFrameMarginX, kFrameMarginY);
  SDL_Window* window = SDL_CreateWindow("Pixloom", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kScreenWidth * scale, kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) return nullptr;
  SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
  SetWindowIcon(window);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  return window;
}

void DestroyWindow(SDL_Window* window) {
  SDL_StopTextInput();
  SDL_DestroyWindow(window);
}

}  // namespace sdlhost
