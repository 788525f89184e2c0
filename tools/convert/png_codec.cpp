/*
 * Turns a picture of palette cells into PNG rows and back. Decoding is a chain, chunks to stream,
 * stream to samples, samples to image, image to picture, and the first step to give a non-empty
 * reason ends it. Both encoders paint one buffer and pass rows::Encode pointers into it, so that
 * buffer has to live until the call returns.
 */
#include "tools/convert/png_codec.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "machine/palette.h"
#include "tools/convert/png_rows.h"

namespace convert {

std::string DecodePng(std::FILE* file, Picture& picture) {
  png::Header header;
  rows::Decoded image;
  {
    // The stream and the samples go at the end of this block, so only image is still held while
    // the picture is made.
    std::vector<uint8_t> stream;
    if (std::string refused = png::ReadChunks(file, SizeProblem, header, stream); !refused.empty()) return refused;
    png::Samples samples;
    if (std::string refused = rows::Decode(stream, header, samples); !refused.empty()) return refused;
    png::Expand(header, std::move(samples), image);
  }
  return PictureOfRows(image, picture);
}

std::string EncodePng(const Picture& picture, int scale, std::vector<uint8_t>& png) {
  // Two pixels a byte, the left one in the high half. The scale rows of a
  // cell row are the same bytes, so each is made once.
  const int width = iconfile::kWidth * scale;
  const int height = iconfile::kHeight * scale;
  const size_t rowBytes = static_cast<size_t>(width + 1) / 2;
  std::vector<uint8_t> cellRows(rowBytes * iconfile::kHeight, 0);
  for (int row = 0; row < iconfile::kHeight; ++row) {
    uint8_t* bytes = cellRows.data() + row * rowBytes;
    for (int x = 0; x < width; ++x) {
      const int colour = ScaledColour(picture, scale, x, row * scale);
      // The OR needs the zeroed buffer and a colour of 0 to 15: colours 3 and 12 side by side make
      // 0x3C.
      bytes[x / 2] = static_cast<uint8_t>(bytes[x / 2] | (x % 2 == 0 ? colour << 4 : colour));
    }
  }
  std::vector<const uint8_t*> rows(static_cast<size_t>(height));
  // At scale 3, rows 0 to 2 point at cell row 0 and rows 3 to 5 at cell row 1.
  for (int y = 0; y < height; ++y) rows[y] = cellRows.data() + (y / scale) * rowBytes;

  return rows::Encode(rows, width, height, false, png);
}

std::string EncodeSquarePng(const Picture& picture, int size, std::vector<uint8_t>& png) {
  // The picture's width in the square, and its height in proportion.
  const int scale = size / iconfile::kWidth;
  // Size 100 gives scale 2, an 80 x 70 picture at left 10, top 15. Size 16 gives scale 0, so the
  // width is 16 and the height (560 + 20) / 40 = 14, at left 0, top 1.
  const int width = scale > 0 ? iconfile::kWidth * scale : size;
  const int height =
      scale > 0 ? iconfile::kHeight * scale : (size * iconfile::kHeight + iconfile::kWidth / 2) / iconfile::kWidth;
  const int left = (size - width) / 2;
  const int top = (size - height) / 2;
  // Each pixel of the picture averages the cells it covers, by the area it
  // covers of each: a whole scale covers one cell, a reduction several.
  const double cellsAcross = static_cast<double>(iconfile::kWidth) / width;
  const double cellsDown = static_cast<double>(iconfile::kHeight) / height;
  const size_t rowBytes = static_cast<size_t>(size) * 4;
  std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(size), 0);
  for (int y = 0; y < height; ++y) {
    const double y0 = y * cellsDown, y1 = (y + 1) * cellsDown;
    for (int x = 0; x < width; ++x) {
      const double x0 = x * cellsAcross, x1 = (x + 1) * cellsAcross;
      double sum[3] = {0, 0, 0}, area = 0;
      // At size 16 a pixel is 2.5 cells wide: x = 1 spans 2.5 to 5, half of column 2 and the whole
      // of 3 and 4. The kHeight and kWidth bounds keep an end rounded upwards from reading past
      // the picture.
      for (int row = static_cast<int>(y0); row < iconfile::kHeight && row < y1; ++row) {
        const double down = std::min<double>(row + 1, y1) - std::max<double>(row, y0);
        for (int column = static_cast<int>(x0); column < iconfile::kWidth && column < x1; ++column) {
          const double weight = down * (std::min<double>(column + 1, x1) - std::max<double>(column, x0));
          const machine::Rgb& colour = machine::kPalette[picture[row * iconfile::kWidth + column] & 0x0F];
          sum[0] += weight * colour.r;
          sum[1] += weight * colour.g;
          sum[2] += weight * colour.b;
          area += weight;
        }
      }
      uint8_t* p = pixels.data() + static_cast<size_t>(top + y) * rowBytes + static_cast<size_t>(left + x) * 4;
      for (int channel = 0; channel < 3; ++channel) p[channel] = static_cast<uint8_t>(std::lround(sum[channel] / area));
      p[3] = 255;
    }
  }
  std::vector<const uint8_t*> rows(static_cast<size_t>(size));
  for (int y = 0; y < size; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * rowBytes;
  return rows::Encode(rows, size, size, true, png);
}

}  // namespace convert
