#include "tools/convert/png_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "machine/palette.h"
#include "tools/convert/png_rows.h"

namespace convert {
namespace {

// One pixel of the decoded rows: 8- or 16-bit samples, RGB or RGBA.
class Pixels {
 public:
  explicit Pixels(const rows::Decoded& image) : image_(image), channels_(image.channels), wide_(image.depth == 16) {}

  int Sample(int x, int y, int channel) const {
    const uint8_t* p = image_.Row(static_cast<uint32_t>(y)) + (x * channels_ + channel) * (wide_ ? 2 : 1);
    return wide_ ? (p[0] << 8 | p[1]) : p[0];
  }
  bool Opaque(int x, int y) const { return channels_ < 4 || Sample(x, y, 3) == (wide_ ? 0xFFFF : 0xFF); }
  bool SameBytes(int x, int y, int x2, int y2) const {
    size_t size = static_cast<size_t>(channels_ * (wide_ ? 2 : 1));
    return std::memcmp(image_.Row(static_cast<uint32_t>(y)) + x * size, image_.Row(static_cast<uint32_t>(y2)) + x2 * size, size) == 0;
  }
  bool SameColour(int x, int y, int x2, int y2) const {
    for (int c = 0; c < 3; ++c) {
      if (Sample(x, y, c) != Sample(x2, y2, c)) return false;
    }
    return true;
  }
  // The palette index of the colour, or -1. A 16-bit sample matches only
  // when it is the 8-bit value repeated, as 0xAAAA is 0xAA.
  int PaletteIndex(int x, int y) const {
    int rgb[3];
    for (int c = 0; c < 3; ++c) {
      int sample = Sample(x, y, c);
      if (wide_ && (sample >> 8) != (sample & 0xFF)) return -1;
      rgb[c] = wide_ ? sample >> 8 : sample;
    }
    for (int i = 0; i < 16; ++i) {
      const machine::Rgb& colour = machine::kPalette[i];
      if (colour.r == rgb[0] && colour.g == rgb[1] && colour.b == rgb[2]) return i;
    }
    return -1;
  }
  std::string Hex(int x, int y) const {
    char text[16];
    if (wide_) {
      std::snprintf(text, sizeof text, "#%04X%04X%04X", Sample(x, y, 0), Sample(x, y, 1), Sample(x, y, 2));
    } else {
      std::snprintf(text, sizeof text, "#%02X%02X%02X", Sample(x, y, 0), Sample(x, y, 1), Sample(x, y, 2));
    }
    return text;
  }
  std::string Alpha(int x, int y) const {
    return std::to_string(Sample(x, y, 3)) + " of " + (wide_ ? "65535" : "255");
  }

 private:
  const rows::Decoded& image_;
  int channels_;
  bool wide_;
};

std::string At(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// Checks every pixel in reading order, so the first bad one is named. A
// block's top left pixel is checked first, so a pixel just like it is good.
std::string MatchPixels(const Pixels& pixels, int scale, const rows::BadIndex& bad, Picture& picture) {
  for (int y = 0; y < iconfile::kHeight * scale; ++y) {
    for (int x = 0; x < iconfile::kWidth * scale; ++x) {
      if (x == bad.x && y == bad.y) {
        return "palette index " + std::to_string(bad.index) + " at " + At(x, y) + " is not one of the 16 colours";
      }
      int left = x - x % scale;
      int top = y - y % scale;
      if ((x != left || y != top) && pixels.SameBytes(x, y, left, top)) continue;
      if (!pixels.Opaque(x, y)) return "pixel at " + At(x, y) + " is not opaque (alpha " + pixels.Alpha(x, y) + ")";
      int index = pixels.PaletteIndex(x, y);
      if (index < 0) return "colour " + pixels.Hex(x, y) + " at " + At(x, y) + " is not one of the 16 colours";
      if (!pixels.SameColour(x, y, left, top)) {
        std::string block = std::to_string(scale) + "x" + std::to_string(scale) + " block at " + At(left, top);
        return "the " + block + " is not one colour: " + pixels.Hex(left, top) + " at " + At(left, top) + ", " +
               pixels.Hex(x, y) + " at " + At(x, y);
      }
      if (x == left && y == top) picture[(y / scale) * iconfile::kWidth + x / scale] = static_cast<uint8_t>(index);
    }
  }
  return "";
}

// The scale of an image of width x height, or 0 when it is not 40 x 35 or
// an exact enlargement of it.
int ScaleOf(uint32_t width, uint32_t height) {
  if (width == 0 || width % iconfile::kWidth != 0 || height % iconfile::kHeight != 0) return 0;
  uint32_t scale = width / iconfile::kWidth;
  if (height / iconfile::kHeight != scale || scale > kMaxScale) return 0;
  return static_cast<int>(scale);
}

constexpr uint8_t kSignature[kSignatureSize] = {137, 80, 78, 71, 13, 10, 26, 10};

}  // namespace

bool HasPngSignature(const uint8_t* bytes, size_t size) {
  return size >= kSignatureSize && std::memcmp(bytes, kSignature, kSignatureSize) == 0;
}

std::string SignatureProblem(const uint8_t* bytes, size_t size) {
  if (size == 0) return "empty file, not a PNG";
  if (std::memcmp(bytes, kSignature, std::min(size, kSignatureSize)) != 0) return "not a PNG file";
  if (size < kSignatureSize) return "truncated PNG data";
  return "";
}

std::string DecodePng(std::FILE* file, Picture& picture) {
  int scale = 0;
  rows::Decoded image;
  const std::string reason = rows::Decode(file, [&](uint32_t width, uint32_t height) -> std::string {
    scale = ScaleOf(width, height);
    if (scale != 0) return "";
    return "size " + std::to_string(width) + "x" + std::to_string(height) +
           " is not 40x35 or an exact enlargement of it (up to " + std::to_string(kMaxScale) + " times)";
  }, image);
  return reason.empty() ? MatchPixels(Pixels(image), scale, image.badIndex, picture) : reason;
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
      int colour = picture[row * iconfile::kWidth + x / scale] & 0x0F;
      bytes[x / 2] = static_cast<uint8_t>(bytes[x / 2] | (x % 2 == 0 ? colour << 4 : colour));
    }
  }
  std::vector<const uint8_t*> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = cellRows.data() + (y / scale) * rowBytes;

  return rows::Encode(rows, width, height, false, png);
}

std::string EncodeSquarePng(const Picture& picture, int size, std::vector<uint8_t>& png) {
  // The picture's width in the square, and its height in proportion.
  const int scale = size / iconfile::kWidth;
  const int width = scale > 0 ? iconfile::kWidth * scale : size;
  const int height = scale > 0 ? iconfile::kHeight * scale : (size * iconfile::kHeight + iconfile::kWidth / 2) / iconfile::kWidth;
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
