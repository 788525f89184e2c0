// Presenting: what changed in the frame, and the arrow where it moved from
// and to, scaled into the window's pixels and shown with just those
// rectangles updated.
//
// The pixels are a PixelTarget, of one of two kinds, along what truly
// differs between the desktop's displays: SDL's window surface (on X11, and
// on any driver but Wayland's; here), and on Wayland buffers of our own at
// the output's scale (wayland_surface.h). The 16 colours are mapped into the
// target's pixel format whenever that format or the size changes.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/common/draw_frame.h"
#include "host/common/scale.h"
#include "machine/host.h"

namespace sdlhost {

// The window's pixels, and what the display tells of them.
class PixelTarget {
 public:
  virtual ~PixelTarget() = default;

  // Pixels to draw the next frame in, for the window as it is now; null when
  // there are none (the frame is then drawn whole once there are). intact
  // is set when they hold the picture last shown, cleared when all of them
  // need drawing (new, a new size or scale, a surface SDL has replaced).
  virtual SDL_Surface* Begin(bool& intact) = 0;
  // Shows the pixels Begin gave: all of them when full, else these
  // rectangles of them; exposed: the window is to be shown again as it is.
  // False when they could not be shown (the next frame is drawn whole).
  virtual bool Show(bool full, bool exposed, const std::vector<SDL_Rect>& rects) = 0;
  // Whether Begin would give pixels now, without waiting for the display.
  virtual bool CanBegin() = 0;

  // Device pixels to a unit of SDL's window positions: the scale of the
  // output the window is on where the target follows it, else 1.
  virtual int Scale() const = 0;
  // Whether the scale has changed since the last call.
  virtual bool TakeScaleChanged() = 0;
  // Takes in what the display has sent for the picture without waiting;
  // false when nothing comes that way, or the connection has failed.
  virtual bool Dispatch() = 0;
  // The window changed state (a configure, the focus, the pointer crossing
  // its edge).
  virtual void WindowChanged() = 0;
  // The connection to wait on for what the display sends the picture, or -1.
  virtual int Fd() const = 0;
};

// SDL's window surface, fetched again when SDL has replaced it (a resize).
std::unique_ptr<PixelTarget> AttachWindowSurface(SDL_Window* window);

// The 16 colours in a surface's pixel format.
std::array<uint32_t, 16> MapPalette(const SDL_PixelFormat* format);

class FramePresenter {
 public:
  // A window opened, presented through pixels: drawn whole at the next
  // frame, no arrow on it yet.
  void Attach(PixelTarget* pixels);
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
  // Takes the pixels to draw the next frame on; false when there are none.
  // whole is set when all of them need drawing.
  bool Fetch(bool& whole);
  // Around drawing; Lock fills in the target's pixels. False: do not draw.
  bool Lock();
  void Unlock();

  PixelTarget* pixels_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // the pixels Fetch took
  uint32_t format_ = 0;
  hostcommon::Target target_;
  hostcommon::Geometry geometry_;
  bool exposed_ = false;
  bool pointerOver_ = false;
  bool arrowDue_ = false;
  hostcommon::FrameToShow frame_;
  hostcommon::ArrowPlace arrow_;
  std::vector<hostcommon::Rect> rects_;
  std::vector<SDL_Rect> updates_;
};

}  // namespace sdlhost
