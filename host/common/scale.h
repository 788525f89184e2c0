// The screen shown in a host's pixels: the 640 x 480 frame of colour indices
// scaled by a whole factor into a target of 32-bit or 16-bit pixels (any
// pixel size of 1 to 4 bytes works), letterboxed in black, with the pointer's
// arrow drawn over it. Plain functions over memory, with no window system,
// for every host that shows the frame in pixels of its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "machine/host.h"

namespace hostcommon {

// A target's memory and its pixel format.
struct Target {
  uint8_t* pixels = nullptr;
  int width = 0;   // pixels
  int height = 0;  // rows
  int pitch = 0;   // bytes from one row to the next
  int bytesPerPixel = 4;
  // The 16 colours as the target's pixel values, in its byte order.
  std::array<uint32_t, 16> palette{};
};

// The whole-number scale and letterbox offset of the screen in a target.
struct Geometry {
  int scale = 1;
  int offsetX = 0;
  int offsetY = 0;
  bool operator==(const Geometry&) const = default;
};

// The largest whole scale at which the screen fits width x height (at least
// 1), centred.
Geometry Fit(int width, int height);

// The whole scale a window opens at: the largest at which the screen, with
// frameWidth x frameHeight more for the window's frame and title bar, fits
// the desktop's usable area of usableWidth x usableHeight (at least 1).
int OpeningScale(int usableWidth, int usableHeight, int frameWidth, int frameHeight);

// Where a window's positions land on the screen. The window is width x
// height in the units its positions come in, unitScale device pixels a unit
// (the output's buffer scale on Wayland; 1 where positions are device
// pixels), and the screen is fitted to its device pixels as the scaler
// draws it.
struct WindowMap {
  Geometry geometry;  // of the screen in the window's device pixels
  int unitScale = 1;

  // The screen pixel under a window position, on each axis: of the device
  // pixels the position covers the middle one counts, less the letterbox,
  // divided by the scale and rounded down, so that the letterbox left of
  // and above the screen is negative.
  int ScreenX(int windowX) const;
  int ScreenY(int windowY) const;
};

WindowMap MapWindow(int width, int height, int unitScale);

// A rectangle of target pixels.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The target rectangle that a screen box covers, clipped to the screen and
// to the target; false when nothing of it is on both.
bool TargetRect(const Target& target, const Geometry& g, machine::Box box, Rect& out);

// Scales the boxes of frame (640 x 480 colour indices, row by row; only the
// low four bits count) into the target, nearest neighbour.
void Scale(const uint8_t* frame, std::span<const machine::Box> boxes, const Target& target, const Geometry& g);

// Fills what lies outside the screen's area, the letterbox, with colour 0.
void FillBorder(const Target& target, const Geometry& g);

// Draws the arrow with its tip at screen pixel (x, y) over what is there.
void DrawArrow(const Target& target, const Geometry& g, int x, int y);

}  // namespace hostcommon
