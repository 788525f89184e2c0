// The converter's PNG library on Linux: libpng.
#include <png.h>

#include <cstring>

#include "machine/palette.h"
#include "tools/convert/png_rows.h"

// libpng reports errors by longjmp() to the setjmp() of the function that
// called it. The functions that arm setjmp below hold plain data only, so a
// jump skips no destructor; buffers are owned by their callers.

namespace convert::rows {
namespace {

constexpr int kMessageSize = 200;

struct PngContext {
  const std::vector<uint8_t>* in;  // reading: the PNG
  size_t at;                       // reading: the next byte of it
  std::vector<uint8_t>* out;       // writing: the encoded bytes
  bool truncated;                  // the input ended early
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
  if (context->in->size() - context->at >= length) {
    std::memcpy(data, context->in->data() + context->at, length);
    context->at += length;
    return;
  }
  context->truncated = true;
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
  if (context.truncated) return "truncated PNG data";
  if (context.outOfMemory) return "out of memory";
  std::string reason = std::string("bad PNG data: ") + context.message;
  if (context.warning[0] != '\0') reason += std::string(" (") + context.warning + ")";
  return reason;
}

// Reads up to the image data, which comes as the PNG packs it, each row
// whole however it was interlaced.
bool ReadHeader(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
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
    png_set_IHDR(png, info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 16);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

std::string ReadImage(png_structp png, png_infop info, const PngContext& context, const png::Header& header,
                      png::Samples& samples) {
  if (!ReadHeader(png, info)) return Reason(context);
  // The header is the one png::ReadChunks read.
  samples.layout = png::LayoutOf(header.colourType);
  samples.depth = header.depth;
  samples.rowBytes = png_get_rowbytes(png, info);
  if (samples.rowBytes != png::RowBytes(samples.layout, samples.depth, header.width)) return "bad PNG data";
  samples.data.resize(samples.rowBytes * header.height);
  std::vector<png_bytep> rows(header.height);
  for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = samples.data.data() + y * samples.rowBytes;
  if (!ReadRows(png, info, rows.data())) return Reason(context);
  return "";
}

}  // namespace

std::string Decode(const std::vector<uint8_t>& stream, const png::Header& header, png::Samples& samples) {
  PngContext context{&stream, 0, nullptr, false, false, "", ""};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::string reason = "out of memory";
  if (info != nullptr) {
    png_set_read_fn(png, &context, ReadBytes);
    reason = ReadImage(png, info, context, header, samples);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return reason;
}

std::string Encode(const std::vector<const uint8_t*>& rows, int width, int height, bool rgba,
                   std::vector<uint8_t>& png) {
  png.clear();
  PngContext context{nullptr, 0, &png, false, false, "", ""};
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
  png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
  std::string reason = "out of memory";
  if (info != nullptr) {
    png_set_write_fn(writer, &context, WriteBytes, FlushBytes);
    if (WriteImage(writer, info, const_cast<png_bytepp>(rows.data()), static_cast<png_uint_32>(width),
                   static_cast<png_uint_32>(height), rgba)) {
      reason = "";
    } else if (!context.outOfMemory) {
      reason = std::string("cannot encode the PNG: ") + context.message;
    }
  }
  png_destroy_write_struct(&writer, &info);
  return reason;
}

}  // namespace convert::rows
