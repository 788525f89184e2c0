// The converter's PNG library on Windows: the imaging codecs every Windows
// has (WIC), so that pixloom-convert.exe is one file with no DLL beside it.
#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/palette.h"
#include "tools/convert/png_rows.h"

namespace convert::rows {
namespace {

// Releases a COM pointer at the end of its scope.
template <typename T>
class Held {
 public:
  Held() = default;
  // A copy would release the same reference a second time.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (p_ != nullptr) p_->Release();
  }
  // Lets a Held stand where COM wants an out parameter. The pointer already held is not released
  // first, so a Held is filled once.
  T** operator&() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// Pairs a successful CoInitializeEx with one CoUninitialize; after a failed one there is nothing
// to undo. Declare it before any Held in the same scope: locals are destroyed in reverse, so the
// COM pointers are released while COM is still up.
class Com {
 public:
  Com() : ready_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~Com() {
    if (ready_) CoUninitialize();
  }

 private:
  bool ready_;
};

// Words a failure as one line with the result in eight hex digits, so E_UNEXPECTED ends in
// 0x8000FFFF. Text beyond the buffer is cut off.
std::string Failed(const char* what, HRESULT result) {
  char text[96];
  std::snprintf(text, sizeof text, "%s (Windows imaging error 0x%08lX)", what, static_cast<unsigned long>(result));
  return text;
}

// Needs a live Com in the caller. If COM did not start, the creation fails here, which is why Com
// reports nothing itself.
bool Factory(Held<IWICImagingFactory>& factory) {
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(&factory)));
}

// A pixel format the PNG codec gives its rows in, as the PNG packing it
// stands for: the layout, the bits a sample, and how the codec's bytes
// differ from a PNG's (blue first, a filler byte, 16-bit samples low byte
// first).
struct OwnFormat {
  const GUID* format;
  png::Layout layout;
  int depth;
  // Counts the filler as well: 32bppBGR has three 8-bit samples but 32 bits a pixel. The stride
  // and the step from pixel to pixel come from this, not from depth.
  int bitsPerPixel;
  bool blueFirst;
  bool filler;
};

// Each format stands here once, so the order does not matter to FormatOf. A new entry must be one
// that Repack can rearrange with the two flags and the swap of 16-bit samples.
const OwnFormat kOwnFormats[] = {
    {&GUID_WICPixelFormat1bppIndexed, png::Layout::kIndex, 1, 1, false, false},
    {&GUID_WICPixelFormat2bppIndexed, png::Layout::kIndex, 2, 2, false, false},
    {&GUID_WICPixelFormat4bppIndexed, png::Layout::kIndex, 4, 4, false, false},
    {&GUID_WICPixelFormat8bppIndexed, png::Layout::kIndex, 8, 8, false, false},
    {&GUID_WICPixelFormatBlackWhite, png::Layout::kGrey, 1, 1, false, false},
    {&GUID_WICPixelFormat2bppGray, png::Layout::kGrey, 2, 2, false, false},
    {&GUID_WICPixelFormat4bppGray, png::Layout::kGrey, 4, 4, false, false},
    {&GUID_WICPixelFormat8bppGray, png::Layout::kGrey, 8, 8, false, false},
    {&GUID_WICPixelFormat16bppGray, png::Layout::kGrey, 16, 16, false, false},
    {&GUID_WICPixelFormat24bppBGR, png::Layout::kRgb, 8, 24, true, false},
    {&GUID_WICPixelFormat24bppRGB, png::Layout::kRgb, 8, 24, false, false},
    {&GUID_WICPixelFormat32bppBGR, png::Layout::kRgb, 8, 32, true, true},
    {&GUID_WICPixelFormat32bppBGRA, png::Layout::kRgba, 8, 32, true, false},
    {&GUID_WICPixelFormat32bppRGBA, png::Layout::kRgba, 8, 32, false, false},
    {&GUID_WICPixelFormat48bppRGB, png::Layout::kRgb, 16, 48, false, false},
    {&GUID_WICPixelFormat48bppBGR, png::Layout::kRgb, 16, 48, true, false},
    {&GUID_WICPixelFormat64bppRGBA, png::Layout::kRgba, 16, 64, false, false},
    {&GUID_WICPixelFormat64bppBGRA, png::Layout::kRgba, 16, 64, true, false},
};

// What any other format is converted to.
const OwnFormat kConverted = {&GUID_WICPixelFormat64bppRGBA, png::Layout::kRgba, 16, 64, false, false};

// Returns the table's own object, never a copy: Decode compares its address with kConverted's to
// see whether a converter is needed. The format alone would not tell, as 64bppRGBA is in the table
// too.
const OwnFormat& FormatOf(const WICPixelFormatGUID& format) {
  for (const OwnFormat& own : kOwnFormats) {
    if (IsEqualGUID(format, *own.format)) return own;
  }
  return kConverted;
}

// The codec's rows as the PNG packs them.
void Repack(const OwnFormat& own, uint32_t width, uint32_t height, size_t stride, const std::vector<uint8_t>& pixels,
            png::Samples& samples) {
  // The caller has set samples.layout already; the row size and the channel count below depend on
  // it.
  samples.depth = own.depth;
  samples.rowBytes = png::RowBytes(samples.layout, own.depth, width);
  samples.data.resize(samples.rowBytes * height);
  const size_t sampleBytes = own.depth == 16 ? 2 : 1;
  const size_t channels = samples.layout == png::Layout::kRgba ? 4 : samples.layout == png::Layout::kRgb ? 3 : 1;
  const bool packed = own.depth < 8;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = pixels.data() + y * stride;
    uint8_t* out = samples.data.data() + y * samples.rowBytes;
    // Rows that already match the PNG's packing are copied whole. 16-bit samples always take the
    // loop below, even with red first, because their bytes have to be swapped.
    if (packed || (!own.blueFirst && !own.filler && sampleBytes == 1)) {
      std::memcpy(out, in, samples.rowBytes);
      continue;
    }
    // The steps in and out differ when there is a filler: in 32bppBGR pixel 2 is read from byte 8
    // and written at byte 6.
    const size_t inPixel = static_cast<size_t>(own.bitsPerPixel / 8);
    for (uint32_t x = 0; x < width; ++x) {
      for (size_t c = 0; c < channels; ++c) {
        // Blue and red trade places; the alpha stays last.
        const size_t from = own.blueFirst && c < 3 ? 2 - c : c;
        const uint8_t* sample = in + x * inPixel + from * sampleBytes;
        uint8_t* to = out + (x * channels + c) * sampleBytes;
        if (sampleBytes == 2) {
          // A PNG stores the high byte first: 0x1234 comes from the codec as 34 12 and leaves as
          // 12 34.
          to[0] = sample[1];
          to[1] = sample[0];
        } else {
          to[0] = sample[0];
        }
      }
    }
  }
}

}  // namespace

// Each codec call runs only if those before it succeeded, so result keeps the first failure and
// one test after the chain reports it. The pixels are then copied out in the codec's format and
// Repack turns them into samples.
std::string Decode(const std::vector<uint8_t>& bytes, const png::Header& header, png::Samples& samples) {
  Com com;
  Held<IWICImagingFactory> factory;
  if (!Factory(factory)) return "the Windows imaging codecs are not available";
  Held<IWICStream> stream;
  Held<IWICBitmapDecoder> decoder;
  Held<IWICBitmapFrameDecode> frame;
  HRESULT result = factory->CreateStream(&stream);
  // The stream reads the caller's bytes in place, so they must outlast the decoder; the const_cast
  // only meets the signature.
  if (SUCCEEDED(result))
    result = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  if (SUCCEEDED(result)) result = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &decoder);
  if (SUCCEEDED(result)) result = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
  if (SUCCEEDED(result)) result = decoder->GetFrame(0, &frame);
  UINT width = 0, height = 0;
  if (SUCCEEDED(result)) result = frame->GetSize(&width, &height);
  WICPixelFormatGUID format{};
  if (SUCCEEDED(result)) result = frame->GetPixelFormat(&format);
  // The samples are sized by the codec's figures but read later with the header's, so the two must
  // agree.
  if (SUCCEEDED(result) && (width != header.width || height != header.height)) result = E_UNEXPECTED;
  if (FAILED(result)) return Failed("bad PNG data", result);
  // The rows as they are, not converted: a palette image's indices, so
  // that one past the palette's end shows, and 16-bit samples whole. The
  // codec gives a grey image with a transparent grey its levels as indices.
  const OwnFormat& own = FormatOf(format);
  samples.layout = own.layout == png::Layout::kIndex && header.colourType == 0 ? png::Layout::kGrey : own.layout;
  // Rounded up to whole bytes: 41 pixels of 1 bit take (41 + 7) / 8 = 6.
  const size_t stride = (static_cast<size_t>(width) * static_cast<size_t>(own.bitsPerPixel) + 7) / 8;
  std::vector<uint8_t> pixels(stride * height);
  if (&own == &kConverted) {
    Held<IWICFormatConverter> converter;
    result = factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(result))
      result = converter->Initialize(frame.get(), *own.format, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom);
    if (SUCCEEDED(result))
      result =
          converter->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(pixels.size()), pixels.data());
  } else {
    result = frame->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(pixels.size()), pixels.data());
  }
  if (FAILED(result)) return Failed("bad PNG data", result);
  Repack(own, width, height, stride, pixels, samples);
  return "";
}

// Builds the file in a memory stream and copies it to png at the very end, so png is left empty
// when a reason is returned.
std::string Encode(const std::vector<const uint8_t*>& rows, int width, int height, bool rgba,
                   std::vector<uint8_t>& png) {
  png.clear();
  Com com;
  Held<IWICImagingFactory> factory;
  if (!Factory(factory)) return "the Windows imaging codecs are not available";
  Held<IStream> memory;
  Held<IWICBitmapEncoder> encoder;
  Held<IWICBitmapFrameEncode> frame;
  Held<IWICPalette> palette;
  // TRUE makes the stream own its memory block and free it on release, so the bytes must be copied
  // out while memory is still held.
  HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, &memory);
  if (SUCCEEDED(result)) result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
  if (SUCCEEDED(result)) result = encoder->Initialize(memory.get(), WICBitmapEncoderNoCache);
  if (SUCCEEDED(result)) result = encoder->CreateNewFrame(&frame, nullptr);
  if (SUCCEEDED(result)) result = frame->Initialize(nullptr);
  if (SUCCEEDED(result)) result = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
  WICPixelFormatGUID format = rgba ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat4bppIndexed;
  // The codec may put another format in place of the one asked for, so everything below goes by
  // what format holds now, not by rgba alone.
  if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
  const bool indexed = IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed);
  // These are the formats the row loop can write; with any other it would fill the lines wrongly.
  if (SUCCEEDED(result) && !indexed && !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) &&
      !IsEqualGUID(format, GUID_WICPixelFormat32bppBGR) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
    result = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  if (SUCCEEDED(result) && indexed) {
    WICColor colours[16];
    for (int i = 0; i < 16; ++i) {
      const machine::Rgb& c = machine::kPalette[static_cast<size_t>(i)];
      // A WICColor is alpha, red, green, blue from the top byte down: 1, 2, 3 becomes 0xFF010203.
      colours[i] = 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
    }
    result = factory->CreatePalette(&palette);
    if (SUCCEEDED(result)) result = palette->InitializeCustom(colours, 16);
    if (SUCCEEDED(result)) result = frame->SetPalette(palette.get());
  }
  // Rows in the format the codec took: the indices as they are, or the
  // colours as blue, green, red (and alpha), where it would not take them.
  const int bytesPerPixel = indexed ? 0 : IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) ? 3 : 4;
  // An odd width needs a last half-used byte: 5 indices take 3 bytes.
  const size_t stride = indexed ? static_cast<size_t>(width + 1) / 2 : static_cast<size_t>(width * bytesPerPixel);
  std::vector<uint8_t> line(stride);
  for (int y = 0; SUCCEEDED(result) && y < height; ++y) {
    const uint8_t* row = rows[static_cast<size_t>(y)];
    for (int x = 0; !indexed && x < width; ++x) {
      uint8_t* out = line.data() + x * bytesPerPixel;
      if (rgba) {
        out[0] = row[x * 4 + 2];
        out[1] = row[x * 4 + 1];
        out[2] = row[x * 4];
        if (bytesPerPixel == 4) out[3] = row[x * 4 + 3];
      } else {
        // Even pixels are the high half of their byte, odd ones the low half: 0x3C gives colour 3,
        // then 12. The mask drops the left neighbour from an odd pixel.
        const machine::Rgb& c = machine::kPalette[(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2]) & 0x0F];
        out[0] = c.b;
        out[1] = c.g;
        out[2] = c.r;
        if (bytesPerPixel == 4) out[3] = 0xFF;
      }
    }
    if (indexed) std::memcpy(line.data(), row, stride);
    // Each call adds the next line below the last, so the rows must go in from top to bottom.
    result = frame->WritePixels(1, static_cast<UINT>(stride), static_cast<UINT>(stride), line.data());
  }
  // The frame has to be committed before the encoder, which then finishes the file in the stream.
  if (SUCCEEDED(result)) result = frame->Commit();
  if (SUCCEEDED(result)) result = encoder->Commit();
  HGLOBAL global = nullptr;
  if (SUCCEEDED(result)) result = GetHGlobalFromStream(memory.get(), &global);
  STATSTG status{};
  // The length comes from the stream, since the global block behind it can be larger than what was
  // written.
  if (SUCCEEDED(result)) result = memory->Stat(&status, STATFLAG_NONAME);
  if (FAILED(result)) return Failed("cannot encode the PNG", result);
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(global));
  if (bytes == nullptr) return "out of memory";
  png.assign(bytes, bytes + status.cbSize.QuadPart);
  GlobalUnlock(global);
  return "";
}

}  // namespace convert::rows
