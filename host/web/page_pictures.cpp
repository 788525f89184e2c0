// The page's pictures, by the converter's own rules: a PNG that the browser
// decoded becomes an icon file, and an icon file becomes the pixels of a PNG
// for the browser to encode (page_pictures.js does the browser's part).
#include <emscripten.h>

#include <cstring>
#include <string>

#include "machine/palette.h"
#include "tools/convert/picture_rules.h"

namespace {

convert::Picture picture{};
convert::rows::Decoded decoded;
std::string reason;  // the last call's, until the next

}  // namespace

// Whether a file is a picture by the converter's rule: its name ends in
// .png or its first bytes (size of them, up to 8) are a PNG's.
extern "C" EMSCRIPTEN_KEEPALIVE int pixloom_is_picture(const char* name, const uint8_t* head, int size) {
  return convert::EndsWithPng(name) || convert::HasPngSignature(head, static_cast<size_t>(size));
}

// Why the first bytes of a picture do not open a PNG, or "".
extern "C" EMSCRIPTEN_KEEPALIVE const char* pixloom_picture_head(const uint8_t* head, int size) {
  reason = convert::SignatureProblem(head, static_cast<size_t>(size));
  return reason.c_str();
}

// Starts on a decoded picture of width x height: "" or why that size is no
// icon.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pixloom_picture_size(int width, int height) {
  decoded = {};
  decoded.width = static_cast<uint32_t>(width);
  decoded.height = static_cast<uint32_t>(height);
  decoded.channels = 4;
  decoded.depth = 8;
  decoded.rowBytes = static_cast<size_t>(width) * 4;
  picture.fill(0);
  reason = convert::SizeProblem(decoded.width, decoded.height);
  return reason.c_str();
}

// The picture's rows top .. top + count - 1 as RGBA bytes, whole rows of
// cells, in order from the top: "" or the first bad pixel's reason.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pixloom_picture_rows(const uint8_t* rgba, int top, int count) {
  decoded.top = static_cast<uint32_t>(top);
  decoded.data.assign(rgba, rgba + static_cast<size_t>(count) * decoded.rowBytes);
  reason = convert::PictureOfRows(decoded, picture);
  decoded.data.clear();
  return reason.c_str();
}

// The icon file of the picture taken so far: its 1,400 bytes.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* pixloom_picture_icon() {
  static uint8_t bytes[iconfile::kByteCount];
  for (int i = 0; i < iconfile::kByteCount; ++i) bytes[i] = iconfile::ByteOfColour(picture[i]);
  return bytes;
}

// Takes the picture of an icon file's bytes: "" or why they are no icon.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pixloom_picture_of_icon(const uint8_t* bytes, int size) {
  reason = convert::PictureOfIcon(bytes, static_cast<size_t>(size), picture);
  return reason.c_str();
}

// The picture drawn scale times larger, as the converter's --scale draws it,
// into 40 scale x 35 scale RGBA pixels.
extern "C" EMSCRIPTEN_KEEPALIVE void pixloom_picture_pixels(int scale, uint8_t* rgba) {
  for (int y = 0; y < iconfile::kHeight * scale; ++y) {
    for (int x = 0; x < iconfile::kWidth * scale; ++x, rgba += 4) {
      const machine::Rgb& colour = machine::kPalette[convert::ScaledColour(picture, scale, x, y)];
      rgba[0] = colour.r;
      rgba[1] = colour.g;
      rgba[2] = colour.b;
      rgba[3] = 255;
    }
  }
}
