/*
 * A glyph starts at byte code * 16, so code 2 starts at 32.
 */
#include "machine/font.h"

namespace machine::font {
namespace {

const uint8_t kGlyphs[256 * 16] = {
#include "font8x16.inc"
};

}  // namespace

const uint8_t* Glyph(uint8_t code) { return &kGlyphs[code * 16]; }

}  // namespace machine::font
