// What the converter asks of a PNG library: whole images as rows of
// samples. One implementation with libpng, one with Windows' imaging codecs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace convert::rows {

// The first pixel, in reading order, of a palette image whose index lies
// past the palette's end (it has no colour, which only the indices show).
struct BadIndex {
  int x = -1, y = -1, index = 0;
};

// RGB or RGBA rows of 8- or 16-bit samples (16-bit ones high byte first):
// palette and grey images expanded, transparency as alpha.
struct Decoded {
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 0;
  int depth = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> data;
  BadIndex badIndex;
  const uint8_t* Row(uint32_t y) const { return data.data() + y * rowBytes; }
};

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
