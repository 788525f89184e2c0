// What a host draws of the frame into its target at a present: on a full
// redraw the whole screen and its letterbox, otherwise the changed boxes;
// the arrow taken away where it was and drawn where the pointer is, while it
// is wanted. The same for every host that shows the frame in pixels of its own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/common/scale.h"
#include "machine/host.h"

namespace hostcommon {

// Where the arrow was last drawn in the target.
struct ArrowPlace {
  bool drawn = false;
  int x = 0;
  int y = 0;
};

// The frame a host shows, the pointer as the driver has it, and whether all
// of the frame is owed to the target: a new framebuffer is drawn whole.
struct FrameToShow {
  const uint8_t* framebuffer = nullptr;
  machine::PointerSprite pointer;
  bool whole = true;

  void Set(const uint8_t* frame, const machine::PointerSprite& sprite) {
    if (framebuffer != frame) {
      framebuffer = frame;
      whole = true;
    }
    pointer = sprite;
  }
};

// Draws into target and appends the target rectangles that changed (on a
// full redraw none: all of it did). arrow is updated to where it is now.
void DrawFrame(const uint8_t* frame, std::span<const machine::Box> changed, bool full,
               const machine::PointerSprite& pointer, bool arrowWanted, ArrowPlace& arrow, const Target& target,
               const Geometry& geometry, std::vector<Rect>& updates);

}  // namespace hostcommon
