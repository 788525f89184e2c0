// What the converter asks of a PNG library: whole images as rows of
// samples (rows::Decoded, in picture_rules.h). One implementation with
// libpng, one with Windows' imaging codecs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/convert/picture_rules.h"

namespace convert::rows {

// Reads the rest of a PNG whose signature has been read from file.
// checkSize(width, height) gives "" or why that size is refused, before any
// row is read. Returns the reason on failure (one line), else "".
std::string Decode(std::FILE* file, const std::function<std::string(uint32_t, uint32_t)>& checkSize,
                   Decoded& image);

// Encodes width x height rows: 4-bit indices into the 16 colours (two a
// byte, the left one in the high half), or with rgba 8-bit RGBA.
std::string Encode(const std::vector<const uint8_t*>& rows, int width, int height, bool rgba,
                   std::vector<uint8_t>& png);

}  // namespace convert::rows
