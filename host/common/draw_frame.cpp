/*
 * Composes one present in the target: the frame's pixels first, the arrow last, because the arrow
 * lies over them and is erased by scaling the frame again beneath it. ArrowPlace carries the
 * arrow's position from one call to the next, so the caller must keep it with the target it
 * describes.
 */
#include "host/common/draw_frame.h"

#include "machine/arrow.h"
#include "machine/display.h"

namespace hostcommon {
namespace {

using machine::Box;

constexpr Box kWholeScreen{0, 0, machine::kScreenWidth - 1, machine::kScreenHeight - 1};

void AddUpdate(const Target& target, const Geometry& geometry, const Box& box, std::vector<Rect>& updates) {
  Rect r;
  if (TargetRect(target, geometry, box, r)) updates.push_back(r);
}

}  // namespace

void DrawFrame(const uint8_t* frame, std::span<const Box> changed, bool full, const machine::PointerSprite& pointer,
               bool arrowWanted, ArrowPlace& arrow, const Target& target, const Geometry& geometry,
               std::vector<Rect>& updates) {
  if (full) {
    FillBorder(target, geometry);
    Scale(frame, {&kWholeScreen, 1}, target, geometry);
  } else {
    Scale(frame, changed, target, geometry);
    for (const Box& b : changed) AddUpdate(target, geometry, b, updates);
    if (arrow.drawn && (!arrowWanted || pointer.x != arrow.x || pointer.y != arrow.y)) {
      // Where the arrow was, the frame shows again.
      const Box old = machine::arrow::Bounds(arrow.x, arrow.y);
      Scale(frame, {&old, 1}, target, geometry);
      AddUpdate(target, geometry, old, updates);
    }
  }
  arrow.drawn = arrowWanted;
  if (arrowWanted) {
    arrow.x = pointer.x;
    arrow.y = pointer.y;
    // Drawn even when it has not moved, since a changed box may just have painted over it.
    DrawArrow(target, geometry, arrow.x, arrow.y);
    if (!full) AddUpdate(target, geometry, machine::arrow::Bounds(arrow.x, arrow.y), updates);
  }
}

}  // namespace hostcommon
