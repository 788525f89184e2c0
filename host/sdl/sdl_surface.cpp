/*
 * Gives the scaler a drawing target on the window's pixels, taken from SDL or from WaylandSurface.
 * Fetch comes first in a frame and renews size, palette and geometry when they change. Lock then
 * fills in the pixel pointer and pitch, and Unlock ends the drawing.
 */
#include "host/sdl/sdl_surface.h"

#include "host/sdl/wayland_surface.h"
#include "machine/palette.h"

namespace sdlhost {

std::array<uint32_t, 16> MapPalette(const SDL_PixelFormat* format) {
  std::array<uint32_t, 16> colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    const machine::Rgb& c = machine::kPalette[i];
    colours[i] = SDL_MapRGB(format, c.r, c.g, c.b);
  }
  return colours;
}

bool WindowSurface::Fetch(SDL_Window* window, WaylandSurface* wayland, bool& whole) {
  bool intact = true;
  SDL_Surface* s = nullptr;
  if (wayland != nullptr) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    s = wayland->Begin(w, h, intact);
  } else {
    s = SDL_GetWindowSurface(window);
  }
  if (s == nullptr) {
    // Makes Lock refuse, and makes the next SDL surface count as replaced, so it is drawn whole.
    surface_ = nullptr;
    return false;
  }
  // whole is raised here but not cleared, so a caller's own request for a full redraw survives.
  if (!intact) whole = true;
  // Our Wayland buffers take turns; SDL's surface is new only when replaced.
  const bool replaced = s != surface_ && wayland == nullptr;
  surface_ = s;
  if (replaced || s->w != target_.width || s->h != target_.height || s->format->format != format_) {
    target_.width = s->w;
    target_.height = s->h;
    target_.bytesPerPixel = s->format->BytesPerPixel;
    target_.palette = MapPalette(s->format);
    format_ = s->format->format;
    geometry_ = hostcommon::Fit(s->w, s->h);
    whole = true;
  }
  return true;
}

bool WindowSurface::Lock() {
  if (surface_ == nullptr) return false;
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return false;
  // Read after locking, since a surface that needs a lock has valid pixels only while it is held.
  target_.pixels = static_cast<uint8_t*>(surface_->pixels);
  target_.pitch = surface_->pitch;
  return true;
}

void WindowSurface::Unlock() {
  if (surface_ != nullptr && SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
}

}  // namespace sdlhost
