// The pointer's arrow, drawn by the desktop host over the presented frame:
// 'X' is the black outline, '.' the white inside, ' ' lets the screen show
// through. The hot spot is the tip, the top left corner.
#pragma once

#include <array>
#include <string_view>

namespace sdlhost {

inline constexpr int kArrowWidth = 11;
inline constexpr int kArrowHeight = 16;

inline constexpr std::array<std::string_view, kArrowHeight> kArrow = {{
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

}  // namespace sdlhost
