/*
 * Draws the frame of palette indices into a target at a whole-number scale, centred, and turns
 * window positions back into screen pixels. Fit or MapWindow works out the Geometry first, and the
 * drawing and mapping then use it. Scale clips each box to the screen and draws it row by row,
 * FillBorder paints what the picture leaves free, and DrawArrow puts the pointer over the picture.
 * No state is kept here between calls.
 */
#include "host/common/scale.h"

#include <algorithm>
#include <cstring>

#include "machine/arrow.h"
#include "machine/display.h"

namespace hostcommon {
namespace {

using machine::Box;
using machine::kScreenHeight;
using machine::kScreenWidth;

// Clips b in place. Both ends of a Box are inclusive, so x0 == x1 is still one column; false means
// nothing is left on the screen.
bool ClipToScreen(Box& b) {
  b.x0 = std::max(b.x0, 0);
  b.y0 = std::max(b.y0, 0);
  b.x1 = std::min(b.x1, kScreenWidth - 1);
  b.y1 = std::min(b.y1, kScreenHeight - 1);
  return b.x0 <= b.x1 && b.y0 <= b.y1;
}

uint8_t* PixelAddress(const Target& t, int x, int y) {
  return t.pixels + static_cast<ptrdiff_t>(y) * t.pitch + static_cast<ptrdiff_t>(x) * t.bytesPerPixel;
}

// Stores one pixel value n times from dst on, in the target's pixel size.
void StoreRun(uint8_t* dst, int bytesPerPixel, uint32_t value, int n) {
  switch (bytesPerPixel) {
    case 4: {
      auto* p = reinterpret_cast<uint32_t*>(dst);
      std::fill(p, p + n, value);
      break;
    }
    case 2: {
      auto* p = reinterpret_cast<uint16_t*>(dst);
      std::fill(p, p + n, static_cast<uint16_t>(value));
      break;
    }
    case 1: std::memset(dst, static_cast<int>(value & 0xFFu), static_cast<size_t>(n)); break;
    default: {
      // Other sizes, such as 3 bytes, take the first bytesPerPixel bytes of the value as it lies
      // in memory, so the size may not exceed 4.
      uint8_t bytes[4];
      std::memcpy(bytes, &value, sizeof bytes);
      for (int i = 0; i < n; ++i) std::memcpy(dst + i * bytesPerPixel, bytes, static_cast<size_t>(bytesPerPixel));
      break;
    }
  }
}

// One screen row's columns x0..x1 where every column lies whole on the
// target: each source pixel becomes exactly scale pixels.
template <typename Pixel>
void ScaleRowWhole(const uint8_t* source, int x0, int x1, int scale, const std::array<uint32_t, 16>& palette,
                   uint8_t* dst) {
  auto* out = reinterpret_cast<Pixel*>(dst);
  if (scale == 1) {
    // A pixel for a pixel, in a loop of its own: the page's first frame
    // runs it in the browser's quick first compile of the program, where
    // the general loop below costs several times as much for each pixel.
    for (int x = x0; x <= x1; ++x) *out++ = static_cast<Pixel>(palette[source[x] & 15u]);
    return;
  }
  for (int x = x0; x <= x1; ++x) {
    const auto value = static_cast<Pixel>(palette[source[x] & 15u]);
    for (int k = 0; k < scale; ++k) out[k] = value;
    out += scale;
  }
}

// The same where a column may lie partly off the target: each run is cut
// to the rectangle r.
void ScaleRowClipped(const uint8_t* source, int x0, int x1, const Target& t, const Geometry& g, const Rect& r,
                     uint8_t* dst) {
  // dst stands for target column r.x, not for column x0, hence the offset left - r.x. A column
  // wholly off the target gives left >= right and is skipped.
  for (int x = x0; x <= x1; ++x) {
    const int left = std::max(g.offsetX + x * g.scale, r.x);
    const int right = std::min(g.offsetX + (x + 1) * g.scale, r.x + r.w);
    if (left < right)
      StoreRun(dst + (left - r.x) * t.bytesPerPixel, t.bytesPerPixel, t.palette[source[x] & 15u], right - left);
  }
}

// b must already lie on the screen: TargetRect clips only its own copy, while the loops here index
// the frame with b itself.
void ScaleBox(const uint8_t* frame, Box b, const Target& t, const Geometry& g) {
  Rect r;
  if (!TargetRect(t, g, b, r)) return;
  const int s = g.scale;
  // True when the target cut neither side edge. ScaleRowWhole writes every column at full scale
  // without a check, so a cut box must go through ScaleRowClipped.
  const bool whole = g.offsetX + b.x0 * s == r.x && g.offsetX + (b.x1 + 1) * s == r.x + r.w;
  const size_t rowBytes = static_cast<size_t>(r.w) * static_cast<size_t>(t.bytesPerPixel);
  for (int y = b.y0; y <= b.y1; ++y) {
    const int top = std::max(g.offsetY + y * s, r.y);
    const int bottom = std::min(g.offsetY + (y + 1) * s, r.y + r.h);
    if (top >= bottom) continue;
    // One scaled row, then copied to the rows below it.
    const uint8_t* source = frame + y * kScreenWidth;
    uint8_t* first = PixelAddress(t, r.x, top);
    if (whole && t.bytesPerPixel == 4) {
      ScaleRowWhole<uint32_t>(source, b.x0, b.x1, s, t.palette, first);
    } else if (whole && t.bytesPerPixel == 2) {
      ScaleRowWhole<uint16_t>(source, b.x0, b.x1, s, t.palette, first);
    } else {
      ScaleRowClipped(source, b.x0, b.x1, t, g, r, first);
    }
    for (int row = top + 1; row < bottom; ++row) std::memcpy(PixelAddress(t, r.x, row), first, rowBytes);
  }
}

// Division that rounds towards minus infinity.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Here x1 and y1 are exclusive, unlike a Box's ends. An empty or reversed rectangle draws nothing,
// which FillBorder relies on.
void FillRect(const Target& t, int x0, int y0, int x1, int y1, uint32_t value) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, t.width);
  y1 = std::min(y1, t.height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int row = y0; row < y1; ++row) StoreRun(PixelAddress(t, x0, row), t.bytesPerPixel, value, x1 - x0);
}

}  // namespace

// A target smaller than the screen still gets scale 1; its offsets then turn negative and the
// picture's edges are cut. An odd remainder goes to the right or bottom: 5 spare columns give
// offsetX 2 and leave 3 on the right.
Geometry Fit(int width, int height) {
  Geometry g;
  g.scale = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
  g.offsetX = (width - kScreenWidth * g.scale) / 2;
  g.offsetY = (height - kScreenHeight * g.scale) / 2;
  return g;
}

// The window's frame is taken off the usable area before dividing. The result is at least 1 even
// where that does not fit.
int OpeningScale(int usableWidth, int usableHeight, int frameWidth, int frameHeight) {
  return std::max(1, std::min((usableWidth - frameWidth) / kScreenWidth, (usableHeight - frameHeight) / kScreenHeight));
}

// Width and height are in window units, unitScale target pixels each, so the geometry comes out in
// target pixels.
WindowMap MapWindow(int width, int height, int unitScale) {
  WindowMap map;
  map.unitScale = std::max(1, unitScale);
  map.geometry = Fit(width * map.unitScale, height * map.unitScale);
  return map;
}

// Maps the middle of the window unit. With unitScale 2, offsetX 10 and scale 3, windowX 4 gives 8
// + 1 - 10 = -1, which floors to column -1; plain division would give 0 and count the border as
// the first column. The result is not clamped to the screen.
int WindowMap::ScreenX(int windowX) const {
  return FloorDiv(windowX * unitScale + unitScale / 2 - geometry.offsetX, geometry.scale);
}

int WindowMap::ScreenY(int windowY) const {
  return FloorDiv(windowY * unitScale + unitScale / 2 - geometry.offsetY, geometry.scale);
}

// The + 1 turns inclusive ends into exclusive ones: at offsetX 10 and scale 2, columns 3..4 cover
// target 16 up to 20, a width of 4. When nothing is visible, out is left unset.
bool TargetRect(const Target& t, const Geometry& g, Box b, Rect& out) {
  if (!ClipToScreen(b)) return false;
  const int s = g.scale;
  const int x0 = std::max(g.offsetX + b.x0 * s, 0);
  const int y0 = std::max(g.offsetY + b.y0 * s, 0);
  const int x1 = std::min(g.offsetX + (b.x1 + 1) * s, t.width);
  const int y1 = std::min(g.offsetY + (b.y1 + 1) * s, t.height);
  if (x0 >= x1 || y0 >= y1) return false;
  out = Rect{x0, y0, x1 - x0, y1 - y0};
  return true;
}

void Scale(const uint8_t* frame, std::span<const Box> boxes, const Target& target, const Geometry& g) {
  for (Box b : boxes) {
    if (ClipToScreen(b)) ScaleBox(frame, b, target, g);
  }
}

void FillBorder(const Target& t, const Geometry& g) {
  const uint32_t black = t.palette[0];
  const int left = g.offsetX, top = g.offsetY;
  const int right = g.offsetX + kScreenWidth * g.scale, bottom = g.offsetY + kScreenHeight * g.scale;
  // The top and bottom bands take the full width and the side bands only the height between them,
  // so no pixel is painted twice. Where the picture overhangs the target, a band comes out empty.
  FillRect(t, 0, 0, t.width, top, black);
  FillRect(t, 0, bottom, t.width, t.height, black);
  FillRect(t, 0, top, left, bottom, black);
  FillRect(t, right, top, t.width, bottom, black);
}

void DrawArrow(const Target& t, const Geometry& g, int x, int y) {
  // Each arrow pixel goes through TargetRect as a box of one pixel, so it grows with the scale and
  // is cut at the target's edge like the picture.
  machine::arrow::ForEachPixel(x, y, kScreenWidth, kScreenHeight, [&](int sx, int sy, uint8_t colour) {
    Rect r;
    if (!TargetRect(t, g, Box{sx, sy, sx, sy}, r)) return;
    for (int row = r.y; row < r.y + r.h; ++row)
      StoreRun(PixelAddress(t, r.x, row), t.bytesPerPixel, t.palette[colour], r.w);
  });
}

}  // namespace hostcommon
