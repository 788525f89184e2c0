// The converter's rules for pictures, apart from any PNG library: which
// images are icons (40 x 35, or an exact enlargement in square blocks, every
// block one opaque colour of the 16), what an icon file must hold, and the
// icon drawn in blocks. pixloom-convert and the page share them; each
// decodes and encodes its PNGs its own way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "icon_format/icon_format.h"

namespace convert {

// Colour indices 0..15, one per cell, row by row from the top left.
using Picture = std::array<uint8_t, iconfile::kByteCount>;

inline constexpr int kMaxScale = 100;
inline constexpr size_t kSignatureSize = 8;

namespace rows {

// The first pixel, in reading order, of a palette image whose index lies
// past the palette's end (it has no colour, which only the indices show).
struct BadIndex {
  int x = -1, y = -1, index = 0;
};

// RGB or RGBA rows of 8- or 16-bit samples (16-bit ones high byte first):
// palette and grey images expanded, transparency as alpha. data holds every
// row of the image, or a band of them from row top on.
struct Decoded {
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 0;
  int depth = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> data;
  BadIndex badIndex;
  uint32_t top = 0;
  const uint8_t* Row(uint32_t y) const { return data.data() + (y - top) * rowBytes; }
  uint32_t RowsHeld() const { return rowBytes == 0 ? 0 : static_cast<uint32_t>(data.size() / rowBytes); }
};

}  // namespace rows

// Whether a file name ends in .png, in any letter case: that side of a
// conversion is the picture.
bool EndsWithPng(const std::string& name);

// True when bytes start with the eight bytes that open every PNG.
bool HasPngSignature(const uint8_t* bytes, size_t size);

// The reason why the first bytes of a file, up to kSignatureSize of them, do
// not open a PNG, or "".
std::string SignatureProblem(const uint8_t* bytes, size_t size);

// Why an image of width x height is no icon (not 40 x 35 or an exact
// enlargement of it up to kMaxScale times), or "".
std::string SizeProblem(uint32_t width, uint32_t height);

// The icon in decoded rows: the size as SizeProblem says, every block one
// opaque palette colour, the first bad pixel in reading order named.
// Returns the reason on failure (one line, no file name), else "". Of an
// image held a band at a time (each band whole rows of cells, in order),
// each band sets its cells, and the first band's reason is the image's.
std::string PictureOfRows(const rows::Decoded& image, Picture& picture);

// The picture of an icon file's bytes: its first 1,400, each 60..75.
// Returns the reason on failure, else "".
std::string PictureOfIcon(const uint8_t* bytes, size_t size, Picture& picture);

// The colour of pixel (x, y) of the picture drawn scale times larger, each
// cell a scale x scale square.
inline int ScaledColour(const Picture& picture, int scale, int x, int y) {
  return picture[(y / scale) * iconfile::kWidth + x / scale] & 0x0F;
}

}  // namespace convert
