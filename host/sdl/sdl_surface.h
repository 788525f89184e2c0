// The window's pixels as the scaler's target: SDL's window surface, fetched
// again when SDL has replaced it (a resize), or on Wayland a buffer of ours.
// The 16 colours are mapped into the surface's pixel format whenever that
// format or the size changes.
#pragma once

#include <SDL.h>

#include "host/common/scale.h"

namespace sdlhost {

class WaylandSurface;

class WindowSurface {
 public:
  // Takes the surface to draw the next frame on; false when there is none.
  // whole is set when all of it needs drawing: new, resized, or a buffer
  // that does not hold the last frame.
  bool Fetch(SDL_Window* window, WaylandSurface* wayland, bool& whole);
  // Around drawing; Lock fills in the target's pixels. False: do not draw.
  bool Lock();
  void Unlock();
  void Forget() { surface_ = nullptr; }

  const hostcommon::Target& target() const { return target_; }
  const hostcommon::Geometry& geometry() const { return geometry_; }

 private:
  SDL_Surface* surface_ = nullptr;
  uint32_t format_ = 0;
  hostcommon::Target target_;
  hostcommon::Geometry geometry_;
};

// The 16 colours in a surface's pixel format.
std::array<uint32_t, 16> MapPalette(const SDL_PixelFormat* format);

}  // namespace sdlhost
