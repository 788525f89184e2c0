// The converter's PNG library on Linux: libpng.
#include <png.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "machine/palette.h"
#include "tools/convert/png_rows.h"

// libpng reports errors by longjmp() to the setjmp() of the function that
// called it. The functions that arm setjmp below hold plain data only, so a
// jump skips no destructor; buffers are owned by their callers.

namespace convert::rows {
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
  png_set_sig_bytes(png, 8);  // the signature has been read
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

// The 8-bit RGBA rows of a palette image read as one index a pixel, its
// transparency from tRNS; finds the first index past the palette's end.
void ExpandPalette(png_structp png, png_infop info, Decoded& image) {
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  png_bytep alphas = nullptr;
  int alphaCount = 0;
  png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
  std::vector<uint8_t> rgba(static_cast<size_t>(image.width) * image.height * 4, 0);
  for (png_uint_32 y = 0; y < image.height; ++y) {
    for (png_uint_32 x = 0; x < image.width; ++x) {
      const int index = image.Row(y)[x];
      png_bytep p = rgba.data() + (static_cast<size_t>(y) * image.width + x) * 4;
      if (index >= count) {
        if (image.badIndex.x < 0) image.badIndex = {static_cast<int>(x), static_cast<int>(y), index};
        continue;
      }
      p[0] = colours[index].red;
      p[1] = colours[index].green;
      p[2] = colours[index].blue;
      p[3] = index < alphaCount ? alphas[index] : 255;
    }
  }
  image.data = std::move(rgba);
  image.channels = 4;
  image.depth = 8;
  image.rowBytes = static_cast<size_t>(image.width) * 4;
}

std::string ReadImage(png_structp png, png_infop info, const PngContext& context,
                      const std::function<std::string(uint32_t, uint32_t)>& checkSize, Decoded& image) {
  if (!ReadHeader(png, info)) return Reason(context);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  if (std::string refused = checkSize(image.width, image.height); !refused.empty()) return refused;
  image.channels = png_get_channels(png, info);
  image.depth = png_get_bit_depth(png, info);
  image.rowBytes = png_get_rowbytes(png, info);
  image.data.resize(image.rowBytes * image.height);
  std::vector<png_bytep> rows(image.height);
  for (png_uint_32 y = 0; y < image.height; ++y) rows[y] = image.data.data() + y * image.rowBytes;
  if (!ReadRows(png, info, rows.data())) return Reason(context);
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) ExpandPalette(png, info, image);
  return "";
}

}  // namespace

std::string Decode(std::FILE* file, const std::function<std::string(uint32_t, uint32_t)>& checkSize,
                   Decoded& image) {
  PngContext context{file, nullptr, 0, false, false, "", ""};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::string reason = "out of memory";
  if (info != nullptr) {
    png_set_read_fn(png, &context, ReadBytes);
    reason = ReadImage(png, info, context, checkSize, image);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return reason;
}

std::string Encode(const std::vector<const uint8_t*>& rows, int width, int height, bool rgba,
                   std::vector<uint8_t>& png) {
  png.clear();
  PngContext context{nullptr, &png, 0, false, false, "", ""};
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
  png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
  std::string reason = "out of memory";
  if (info != nullptr) {
    png_set_write_fn(writer, &context, WriteBytes, FlushBytes);
    if (WriteImage(writer, info, const_cast<png_bytepp>(rows.data()), static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                   rgba)) {
      reason = "";
    } else if (!context.outOfMemory) {
      reason = std::string("cannot encode the PNG: ") + context.message;
    }
  }
  png_destroy_write_struct(&writer, &info);
  return reason;
}

}  // namespace convert::rows
