// The pointer driver's cursor: an arrow, white with a black outline, drawn by
// every host over the presented frame (never into the framebuffer). The hot
// spot is the tip, the arrow's top left corner.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "machine/host.h"

namespace machine::arrow {

inline constexpr int kWidth = 11;
inline constexpr int kHeight = 16;

// 'X' is the black outline, '.' the white inside, ' ' lets the screen show
// through.
inline constexpr std::array<std::string_view, kHeight> kRows = {{
    "X          ",
    "XX         ",
    "X.X        ",
    "X..X       ",
    "X...X      ",
    "X....X     ",
    "X.....X    ",
    "X......X   ",
    "X.......X  ",
    "X........X ",
    "X.....XXXXX",
    "X..X..X    ",
    "X.X X..X   ",
    "XX  X..X   ",
    "X    X..X  ",
    "      XX   ",
}};

// The colour indices the arrow is drawn in.
inline constexpr uint8_t kOutline = 0;
inline constexpr uint8_t kInside = 15;

// The screen pixels the arrow covers with its tip at (x, y), not clipped.
inline constexpr Box Bounds(int x, int y) { return Box{x, y, x + kWidth - 1, y + kHeight - 1}; }

// Calls plot(sx, sy, colour) for each pixel of the arrow with its tip at
// (x, y) that lies on a width x height screen, row by row.
template <typename Plot>
void ForEachPixel(int x, int y, int width, int height, Plot&& plot) {
  for (int ay = 0; ay < kHeight; ++ay) {
    const int sy = y + ay;
    if (sy < 0 || sy >= height) continue;
    const std::string_view row = kRows[static_cast<size_t>(ay)];
    for (int ax = 0; ax < kWidth; ++ax) {
      const int sx = x + ax;
      const char cell = row[static_cast<size_t>(ax)];
      if (cell == ' ' || sx < 0 || sx >= width) continue;
      plot(sx, sy, cell == 'X' ? kOutline : kInside);
    }
  }
}

}  // namespace machine::arrow
