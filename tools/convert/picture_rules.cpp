/*
 * Turns decoded image rows, or the bytes of an icon file, into the 40 x 35 array of colour
 * indices, or into a one-line reason why it cannot. For rows, PictureOfRows has the size judged
 * first, since the scale that ScaleOf derives fixes the block grid MatchPixels walks; Pixels hides
 * sample width and channel count from that walk. Icon bytes are checked as a whole before the
 * first is converted. An empty string means success throughout, and rows refused midway leave the
 * cells set so far in the picture.
 */
#include "tools/convert/picture_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "machine/palette.h"

namespace convert {
namespace {

// One pixel of the decoded rows: 8- or 16-bit samples, RGB or RGBA.
class Pixels {
 public:
  // Keeps a reference, so the decoded image must outlive this view. A depth other than 16 is read
  // as 8-bit.
  explicit Pixels(const rows::Decoded& image) : image_(image), channels_(image.channels), wide_(image.depth == 16) {}

  // y counts from the top of the whole image, so its row must lie in the band held. For 16-bit
  // RGBA, x = 3 and channel 1 start at byte (3 * 4 + 1) * 2 = 26.
  int Sample(int x, int y, int channel) const {
    const uint8_t* p = image_.Row(static_cast<uint32_t>(y)) + (x * channels_ + channel) * (wide_ ? 2 : 1);
    return wide_ ? (p[0] << 8 | p[1]) : p[0];
  }
  // The channel count is tested first because in RGB rows channel 3 would be the next pixel's red.
  bool Opaque(int x, int y) const { return channels_ < 4 || Sample(x, y, 3) == (wide_ ? 0xFFFF : 0xFF); }
  bool SameBytes(int x, int y, int x2, int y2) const {
    size_t size = static_cast<size_t>(channels_ * (wide_ ? 2 : 1));
    return std::memcmp(image_.Row(static_cast<uint32_t>(y)) + x * size,
                       image_.Row(static_cast<uint32_t>(y2)) + x2 * size, size) == 0;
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
      // 0xAAAB, for instance, is refused rather than rounded to 0xAA.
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
    // The longest text is # with twelve digits and the closing zero, 14 bytes.
    char text[16];
    if (wide_) {
      std::snprintf(text, sizeof text, "#%04X%04X%04X", Sample(x, y, 0), Sample(x, y, 1), Sample(x, y, 2));
    } else {
      std::snprintf(text, sizeof text, "#%02X%02X%02X", Sample(x, y, 0), Sample(x, y, 1), Sample(x, y, 2));
    }
    return text;
  }
  std::string Alpha(int x, int y) const { return std::to_string(Sample(x, y, 3)) + " of " + (wide_ ? "65535" : "255"); }

 private:
  const rows::Decoded& image_;
  int channels_;
  bool wide_;
};

std::string At(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// Checks every pixel of rows firstRow..endRow - 1 in reading order, so the
// first bad one is named. A block's top left pixel is checked first, so a
// pixel just like it is good.
std::string MatchPixels(const Pixels& pixels, int scale, const rows::BadIndex& bad, int firstRow, int endRow,
                        Picture& picture) {
  for (int y = firstRow; y < endRow; ++y) {
    for (int x = 0; x < iconfile::kWidth * scale; ++x) {
      // Comes before the other tests because Expand stores such a pixel as transparent black,
      // which would be reported as not opaque. The default of -1, -1 matches no pixel.
      if (x == bad.x && y == bad.y) {
        return "palette index " + std::to_string(bad.index) + " at " + At(x, y) + " is not one of the 16 colours";
      }
      // With scale 3, pixel (7, 5) belongs to the block at (6, 3). A band must start on a block's
      // first row, or top would lie above the rows held.
      int left = x - x % scale;
      int top = y - y % scale;
      if ((x != left || y != top) && pixels.SameBytes(x, y, left, top)) continue;
      if (!pixels.Opaque(x, y)) return "pixel at " + At(x, y) + " is not opaque (alpha " + pixels.Alpha(x, y) + ")";
      int index = pixels.PaletteIndex(x, y);
      if (index < 0) return "colour " + pixels.Hex(x, y) + " at " + At(x, y) + " is not one of the 16 colours";
      // The corner passed the checks above earlier in the walk, so here both colours are in the
      // palette and merely differ.
      if (!pixels.SameColour(x, y, left, top)) {
        std::string block = std::to_string(scale) + "x" + std::to_string(scale) + " block at " + At(left, top);
        return "the " + block + " is not one colour: " + pixels.Hex(left, top) + " at " + At(left, top) + ", " +
               pixels.Hex(x, y) + " at " + At(x, y);
      }
      // With scale 3, the corner (6, 3) sets cell 1 * 40 + 2 = 42.
      if (x == left && y == top) picture[(y / scale) * iconfile::kWidth + x / scale] = static_cast<uint8_t>(index);
    }
  }
  return "";
}

// The scale of an image of width x height, or 0 when it is not 40 x 35 or
// an exact enlargement of it.
int ScaleOf(uint32_t width, uint32_t height) {
  // A height of 0 passes the remainder test but fails the next one, as its quotient 0 differs from
  // a scale of at least 1. 120x105 gives 3; 80x105 gives 2 against 3 and is refused.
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
  // Only the bytes present are compared, so a file cut inside the signature is called truncated,
  // and a short file of other bytes is not a PNG.
  if (std::memcmp(bytes, kSignature, std::min(size, kSignatureSize)) != 0) return "not a PNG file";
  if (size < kSignatureSize) return "truncated PNG data";
  return "";
}

bool EndsWithPng(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ending = name.substr(name.size() - 4);
  for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ending == ".png";
}

std::string SizeProblem(uint32_t width, uint32_t height) {
  if (ScaleOf(width, height) != 0) return "";
  return "size " + std::to_string(width) + "x" + std::to_string(height) +
         " is not 40x35 or an exact enlargement of it (up to " + std::to_string(kMaxScale) + " times)";
}

std::string PictureOfRows(const rows::Decoded& image, Picture& picture) {
  if (std::string refused = SizeProblem(image.width, image.height); !refused.empty()) return refused;
  // Clips a band that holds more rows than the image has left: height 70, top 60 and 20 rows held
  // end at 70.
  const uint32_t end = std::min(image.height, image.top + image.RowsHeld());
  return MatchPixels(Pixels(image), ScaleOf(image.width, image.height), image.badIndex, static_cast<int>(image.top),
                     static_cast<int>(end), picture);
}

std::string PictureOfIcon(const uint8_t* bytes, size_t size, Picture& picture) {
  if (size < iconfile::kByteCount) {
    return "an icon file takes 1,400 bytes, this one has " + std::to_string(size);
  }
  // Offsets count from 0 but the message's row and column from 1: offset 85 is row 3, column 6.
  const int offset = iconfile::FirstBadOffset(bytes, size);
  if (offset >= 0) {
    return "byte " + std::to_string(bytes[offset]) + " at offset " + std::to_string(offset) + " (row " +
           std::to_string(offset / iconfile::kWidth + 1) + ", column " + std::to_string(offset % iconfile::kWidth + 1) +
           ") is not a colour (60..75)";
  }
  for (int i = 0; i < iconfile::kByteCount; ++i) picture[i] = static_cast<uint8_t>(iconfile::ColourOfByte(bytes[i]));
  return "";
}

}  // namespace convert
