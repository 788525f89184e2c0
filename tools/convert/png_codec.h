// The icon's picture as a PNG: written as a 4-bit palette image in the 16
// colours, read from any PNG whose pixels are all those colours (the rules
// in picture_rules.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/convert/picture_rules.h"

namespace convert {

// A 40 x 35 image, or 40 * scale x 35 * scale with square blocks of
// scale x scale pixels a cell. Returns the reason on failure, else "".
std::string EncodePng(const Picture& picture, int scale, std::vector<uint8_t>& png);

inline constexpr int kMaxSquare = iconfile::kWidth * kMaxScale;

// A size x size RGBA image for an application icon: the picture at the
// largest whole scale whose width fits (reduced, each pixel averaging the
// cells it covers, when size is below 40), centred on a transparent square.
std::string EncodeSquarePng(const Picture& picture, int size, std::vector<uint8_t>& png);

// Reads a PNG from file, whose signature has been read already: 40 x 35 or
// an exact enlargement of it up to kMaxScale times, every block one opaque
// palette colour. Returns the reason on failure (one line, no file name),
// else "".
std::string DecodePng(std::FILE* file, Picture& picture);

}  // namespace convert
