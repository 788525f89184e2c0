// What the converter asks of a PNG library: the image data inflated and
// unfiltered into rows of samples, and PNGs encoded. Everything else about
// a PNG read (its structure, the palette, transparency) is png_chunks.h's,
// the same on every platform. One implementation with libpng, one with
// Windows' imaging codecs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/convert/png_chunks.h"

namespace convert::rows {

// Decodes the rows of a PNG that png::ReadChunks has checked and made into
// stream, whose header it gave. Returns the reason on failure (one line),
// else "" with samples holding every row, deinterlaced.
std::string Decode(const std::vector<uint8_t>& stream, const png::Header& header, png::Samples& samples);

// Encodes width x height rows: 4-bit indices into the 16 colours (two a
// byte, the left one in the high half), or with rgba 8-bit RGBA.
std::string Encode(const std::vector<const uint8_t*>& rows, int width, int height, bool rgba,
                   std::vector<uint8_t>& png);

}  // namespace convert::rows
