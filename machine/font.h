// The 8 x 16 glyphs of the PC character set, built from the console font.
#pragma once

#include <cstdint>

namespace machine::font {

// 16 rows of one glyph, most significant bit leftmost.
const uint8_t* Glyph(uint8_t code);

}  // namespace machine::font
