// Presenting: what changed in the frame, and the arrow where it moved from
// and to, scaled into the window's surface and shown with just those
// rectangles updated (on X11 through SDL's window surface, on Wayland
// through our own buffers).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>
#include <vector>

#include "host/common/draw_frame.h"
#include "host/sdl/sdl_surface.h"
#include "machine/host.h"

namespace sdlhost {

class WaylandSurface;

class FramePresenter {
 public:
  // A window opened: drawn whole at the next frame, no arrow on it yet.
  void Attach(SDL_Window* window, WaylandSurface* wayland);
  void Detach();

  // The frame to show (the display's framebuffer) and the pointer as the
  // driver has it now.
  void SetFrame(const uint8_t* framebuffer, const machine::PointerSprite& pointer);
  // Draws and shows what changed since the last frame shown.
  void Show(std::span<const machine::Box> changed);

  // The window's size changed: all of it is drawn again.
  void Resized() { frame_.whole = true; }
  // The window needs showing again as it is.
  void Exposed() { exposed_ = true; }
  // The arrow is drawn only while the desktop pointer is over the window,
  // so that one pointer is seen; the driver's pointer is the same either way.
  void SetPointerOver(bool over);
  // Whether the window needs showing with no new frame: all of it, or the
  // arrow put on or taken off.
  bool WholeDue() const { return frame_.whole || exposed_; }
  bool ArrowDue() const { return arrowDue_; }
  bool Due() const { return WholeDue() || ArrowDue(); }

 private:

  SDL_Window* window_ = nullptr;
  WaylandSurface* wayland_ = nullptr;
  WindowSurface surface_;
  bool exposed_ = false;
  bool pointerOver_ = false;
  bool arrowDue_ = false;
  hostcommon::FrameToShow frame_;
  hostcommon::ArrowPlace arrow_;
  std::vector<hostcommon::Rect> rects_;
  std::vector<SDL_Rect> updates_;
};

}  // namespace sdlhost
