// A PNG's structure, checked before any codec sees it, the same way on every
// platform: the chunks in their order, each one's CRC, IHDR's fields, a
// stream cut short. And the rows a codec decodes, in the PNG's own packing,
// made into the rows the picture rules read: palette indices looked up (the
// first index past the palette's end found), grey made RGB, transparency
// from tRNS. A codec only inflates and unfilters.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/convert/picture_rules.h"

namespace convert::png {

// "" or why an image of that width and height is refused.
using SizeCheck = std::function<std::string(uint32_t, uint32_t)>;

// What the chunks say of the pixels.
struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 0;
  int colourType = 0;
  int interlace = 0;
  std::vector<uint8_t> palette;       // PLTE of a palette image: red, green, blue an entry
  std::vector<uint8_t> transparency;  // tRNS as it stands, when it is usable
};

// Reads the rest of a PNG whose signature has been read from file, up to
// IEND; what follows IEND is not read. checkSize is asked at the first image
// data, before it is read. Returns the reason on failure (one line), else
// "" with the header filled and stream holding the PNG a codec decodes:
// signature, IHDR, the PLTE and tRNS that count, the image data and IEND.
// Other chunks say nothing of the pixels and are left out; an ancillary
// chunk whose CRC is wrong is passed over, a critical one refuses the file.
std::string ReadChunks(std::FILE* file, const SizeCheck& checkSize, Header& header, std::vector<uint8_t>& stream);

// How a codec's rows hold a pixel: the PNG's colour types.
enum class Layout { kGrey, kGreyAlpha, kRgb, kRgba, kIndex };

// Rows of 1-, 2-, 4-, 8- or 16-bit samples packed as a PNG packs them: the
// leftmost pixel in a byte's high bits, a 16-bit sample high byte first.
struct Samples {
  Layout layout = Layout::kRgba;
  int depth = 8;
  size_t rowBytes = 0;
  std::vector<uint8_t> data;
};

// The layout of a PNG's own rows.
Layout LayoutOf(int colourType);

// Bytes in a row of width pixels of that layout and depth.
size_t RowBytes(Layout layout, int depth, uint32_t width);

// The RGB or RGBA rows of 8- or 16-bit samples the picture rules read:
// indices through the palette and tRNS, the first one past the palette's end
// kept in image.badIndex; grey as RGB, depths below 8 bits scaled to 8; the
// colour tRNS names transparent where the samples have no alpha of their own.
// Rows that need none of that are taken as they are, not copied.
void Expand(const Header& header, Samples samples, rows::Decoded& image);

}  // namespace convert::png
