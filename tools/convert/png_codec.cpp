#include "tools/convert/png_codec.h"

#include <png.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "machine/palette.h"

// libpng reports errors by longjmp() to the setjmp() of the function that
// called it. The functions that arm setjmp below hold plain data only, so a
// jump skips no destructor; buffers are owned by their callers.

namespace convert {
namespace {

constexpr int kMessageSize = 200;

struct PngContext {
  std::FILE* file;            // reading: the input
  std::vector<uint8_t>* out;  // writing: the encoded bytes
  int readErrno;              // errno of a failed read, else 0
  bool truncated;             // the input ended early
  bool outOfMemory;
  char message[kMessageSize];  // libpng's error text
  char warning[kMessageSize];  // its first warning, often the cause of the error
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", message);
  png_longjmp(png, 1);
}

// A warning alone leaves a picture that reads exactly (a bad ancillary chunk,
// say): the conversion goes on, and nothing of libpng's reaches the terminal.
// An error that follows names the first warning as its detail.
void OnPngWarning(png_structp png, png_const_charp message) {
  auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
  if (context->warning[0] == '\0') std::snprintf(context->warning, sizeof context->warning, "%s", message);
}

void ReadBytes(png_structp png, png_bytep data, size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, context->file) == length) return;
  if (std::ferror(context->file)) {
    context->readErrno = errno != 0 ? errno : EIO;
  } else {
    context->truncated = true;
  }
  png_error(png, "read failed");
}

void WriteBytes(png_structp png, png_bytep data, size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  try {
    context->out->insert(context->out->end(), data, data + length);
    return;
  } catch (...) {
    context->outOfMemory = true;
  }
  png_error(png, "out of memory");
}

void FlushBytes(png_structp) {}

std::string Reason(const PngContext& context) {
  if (context.readErrno != 0) return std::string("cannot read: ") + std::strerror(context.readErrno);
  if (context.truncated) return "truncated PNG data";
  if (context.outOfMemory) return "out of memory";
  std::string reason = std::string("bad PNG data: ") + context.message;
  if (context.warning[0] != '\0') reason += std::string(" (") + context.warning + ")";
  return reason;
}

// Reads up to the image data and asks for 8- or 16-bit RGB or RGBA rows,
// or for a palette image one byte a pixel holding its index: an index past
// the palette's end has no colour, which only the indices show.
bool ReadHeader(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_sig_bytes(png, static_cast<int>(kSignatureSize));
  png_read_info(png, info);
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
    png_set_packing(png);
  } else {
    png_set_expand(png);  // grey to 8 bits, tRNS to alpha
    png_set_gray_to_rgb(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

// Reads every row, then the chunks up to IEND, so a cut-off file is caught.
bool ReadRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

// Writes a 4-bit image in the 16 colours, or with rgba an 8-bit RGBA one.
bool WriteImage(png_structp png, png_infop info, png_bytepp rows, png_uint_32 width, png_uint_32 height, bool rgba) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (rgba) {
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  } else {
    png_color colours[16];
    for (int i = 0; i < 16; ++i) {
      colours[i] = {machine::kPalette[i].r, machine::kPalette[i].g, machine::kPalette[i].b};
    }
    png_set_IHDR(png, info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 16);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// One pixel of the decoded rows: 8- or 16-bit samples, RGB or RGBA.
class Pixels {
 public:
  Pixels(const std::vector<png_bytep>& rows, int channels, int depth)
      : rows_(rows), channels_(channels), wide_(depth == 16) {}

  int Sample(int x, int y, int channel) const {
    const png_byte* p = rows_[y] + (x * channels_ + channel) * (wide_ ? 2 : 1);
    return wide_ ? (p[0] << 8 | p[1]) : p[0];
  }
  bool Opaque(int x, int y) const { return channels_ < 4 || Sample(x, y, 3) == (wide_ ? 0xFFFF : 0xFF); }
  bool SameBytes(int x, int y, int x2, int y2) const {
    size_t size = static_cast<size_t>(channels_ * (wide_ ? 2 : 1));
    return std::memcmp(rows_[y] + x * size, rows_[y2] + x2 * size, size) == 0;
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
  const std::vector<png_bytep>& rows_;
  int channels_;
  bool wide_;
};

std::string At(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// The first pixel, in reading order, of a palette image whose index lies
// past the palette's end.
struct BadIndex {
  int x = -1, y = -1, index = 0;
};

// Checks every pixel in reading order, so the first bad one is named. A
// block's top left pixel is checked first, so a pixel just like it is good.
std::string MatchPixels(const Pixels& pixels, int scale, const BadIndex& bad, Picture& picture) {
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
int ScaleOf(png_uint_32 width, png_uint_32 height) {
  if (width == 0 || width % iconfile::kWidth != 0 || height % iconfile::kHeight != 0) return 0;
  png_uint_32 scale = width / iconfile::kWidth;
  if (height / iconfile::kHeight != scale || scale > kMaxScale) return 0;
  return static_cast<int>(scale);
}

// The 8-bit RGBA rows of a palette image read as one index a pixel, its
// transparency from tRNS; finds the first index past the palette's end.
std::vector<png_byte> ExpandPalette(png_structp png, png_infop info, const std::vector<png_bytep>& indices,
                                    png_uint_32 width, png_uint_32 height, BadIndex& bad) {
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  png_bytep alphas = nullptr;
  int alphaCount = 0;
  png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
  std::vector<png_byte> rgba(static_cast<size_t>(width) * height * 4, 0);
  for (png_uint_32 y = 0; y < height; ++y) {
    for (png_uint_32 x = 0; x < width; ++x) {
      const int index = indices[y][x];
      png_bytep p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
      if (index >= count) {
        if (bad.x < 0) bad = {static_cast<int>(x), static_cast<int>(y), index};
        continue;
      }
      p[0] = colours[index].red;
      p[1] = colours[index].green;
      p[2] = colours[index].blue;
      p[3] = index < alphaCount ? alphas[index] : 255;
    }
  }
  return rgba;
}

std::string ReadPicture(png_structp png, png_infop info, const PngContext& context, Picture& picture) {
  if (!ReadHeader(png, info)) return Reason(context);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  int scale = ScaleOf(width, height);
  if (scale == 0) {
    return "size " + std::to_string(width) + "x" + std::to_string(height) +
           " is not 40x35 or an exact enlargement of it (up to " + std::to_string(kMaxScale) + " times)";
  }
  size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<png_byte> data(rowBytes * height);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = data.data() + y * rowBytes;
  if (!ReadRows(png, info, rows.data())) return Reason(context);
  BadIndex bad;
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_byte> rgba = ExpandPalette(png, info, rows, width, height, bad);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgba.data() + y * width * 4;
    return MatchPixels(Pixels(rows, 4, 8), scale, bad, picture);
  }
  return MatchPixels(Pixels(rows, png_get_channels(png, info), png_get_bit_depth(png, info)), scale, bad, picture);
}

}  // namespace

bool HasPngSignature(const uint8_t* bytes, size_t size) {
  return size >= kSignatureSize && png_sig_cmp(bytes, 0, kSignatureSize) == 0;
}

std::string SignatureProblem(const uint8_t* bytes, size_t size) {
  if (size == 0) return "empty file, not a PNG";
  if (png_sig_cmp(bytes, 0, size < kSignatureSize ? size : kSignatureSize) != 0) return "not a PNG file";
  if (size < kSignatureSize) return "truncated PNG data";
  return "";
}

std::string DecodePng(std::FILE* file, Picture& picture) {
  PngContext context{file, nullptr, 0, false, false, "", ""};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::string reason = "out of memory";
  if (info != nullptr) {
    png_set_read_fn(png, &context, ReadBytes);
    reason = ReadPicture(png, info, context, picture);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return reason;
}

namespace {

std::string Encode(std::vector<png_bytep>& rows, int width, int height, bool rgba, std::vector<uint8_t>& png) {
  png.clear();
  PngContext context{nullptr, &png, 0, false, false, "", ""};
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
  png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
  std::string reason = "out of memory";
  if (info != nullptr) {
    png_set_write_fn(writer, &context, WriteBytes, FlushBytes);
    if (WriteImage(writer, info, rows.data(), static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                   rgba)) {
      reason = "";
    } else if (!context.outOfMemory) {
      reason = std::string("cannot encode the PNG: ") + context.message;
    }
  }
  png_destroy_write_struct(&writer, &info);
  return reason;
}

}  // namespace

std::string EncodePng(const Picture& picture, int scale, std::vector<uint8_t>& png) {
  // Two pixels a byte, the left one in the high half. The scale rows of a
  // cell row are the same bytes, so each is made once.
  const int width = iconfile::kWidth * scale;
  const int height = iconfile::kHeight * scale;
  const size_t rowBytes = static_cast<size_t>(width + 1) / 2;
  std::vector<png_byte> cellRows(rowBytes * iconfile::kHeight, 0);
  for (int row = 0; row < iconfile::kHeight; ++row) {
    png_bytep bytes = cellRows.data() + row * rowBytes;
    for (int x = 0; x < width; ++x) {
      int colour = picture[row * iconfile::kWidth + x / scale] & 0x0F;
      bytes[x / 2] = static_cast<png_byte>(bytes[x / 2] | (x % 2 == 0 ? colour << 4 : colour));
    }
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = cellRows.data() + (y / scale) * rowBytes;

  return Encode(rows, width, height, false, png);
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
  std::vector<png_byte> pixels(rowBytes * static_cast<size_t>(size), 0);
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
      png_bytep p = pixels.data() + static_cast<size_t>(top + y) * rowBytes + static_cast<size_t>(left + x) * 4;
      for (int channel = 0; channel < 3; ++channel) p[channel] = static_cast<png_byte>(sum[channel] / area + 0.5);
      p[3] = 255;
    }
  }
  std::vector<png_bytep> rows(static_cast<size_t>(size));
  for (int y = 0; y < size; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * rowBytes;
  return Encode(rows, size, size, true, png);
}

}  // namespace convert
