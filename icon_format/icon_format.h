// The icon file: 1,400 bytes, no header; the byte at offset n - 1 holds the
// colour of cell n (row by row from the top left) plus 60. Bytes after the
// first 1,400 are not part of the picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace iconfile {

inline constexpr int kWidth = 40;
inline constexpr int kHeight = 35;
inline constexpr int kByteCount = kWidth * kHeight;
inline constexpr int kColourBase = 60;

constexpr uint8_t ByteOfColour(int colour) { return static_cast<uint8_t>(colour + kColourBase); }
constexpr int ColourOfByte(uint8_t byte) { return byte - kColourBase; }
constexpr bool IsColourByte(int byte) { return byte >= kColourBase && byte < kColourBase + 16; }

// The offset of the first byte outside 60..75 among the first 1,400, or -1
// when all are colours; a file shorter than 1,400 bytes fails at its end.
inline int FirstBadOffset(const uint8_t* bytes, size_t size) {
  for (int offset = 0; offset < kByteCount; ++offset) {
    if (static_cast<size_t>(offset) >= size || !IsColourByte(bytes[offset])) return offset;
  }
  return -1;
}

}  // namespace iconfile
