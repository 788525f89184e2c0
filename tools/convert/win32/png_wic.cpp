// The converter's PNG library on Windows: the imaging codecs every Windows
// has (WIC), so that pixloom-convert.exe is one file with no DLL beside it.
#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>

#include "machine/palette.h"
#include "tools/convert/png_rows.h"

namespace convert::rows {
namespace {

// Releases a COM pointer at the end of its scope.
template <typename T>
class Held {
 public:
  // An empty Held owns nothing, and its destructor then skips the Release.
  Held() = default;
  // A copy would release the same reference twice, so ownership stays with one scope.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (p_ != nullptr) p_->Release();
  }
  // Gives COM creation calls the slot to write their new pointer into. It does not release a
  // pointer already held, so use it once on each empty Held.
  T** operator&() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// Keeps COM initialised on this thread for one Decode or Encode call. Declare it before every
// Held, because locals are destroyed in reverse order and the interfaces must be released before
// CoUninitialize.
class Com {
 public:
  // S_FALSE, meaning COM was already initialised here, counts as success and still needs its own
  // CoUninitialize. If the thread already has another apartment model the call fails and must not
  // be balanced, but COM is usable, so the Factory call decides whether work can go on.
  Com() : ready_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~Com() {
    if (ready_) CoUninitialize();
  }

 private:
  bool ready_;
};

// Puts the HRESULT after the message as eight hex digits: E_OUTOFMEMORY gives 0x8007000E. Text
// beyond the buffer is cut off.
std::string Failed(const char* what, HRESULT result) {
  char text[96];
  std::snprintf(text, sizeof text, "%s (Windows imaging error 0x%08lX)", what, static_cast<unsigned long>(result));
  return text;
}

bool Factory(Held<IWICImagingFactory>& factory) {
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(&factory)));
}

// Whether a PNG's own pixel format has 16-bit samples.
bool Wide(const WICPixelFormatGUID& format) {
  for (const GUID& wide : {GUID_WICPixelFormat48bppRGB, GUID_WICPixelFormat64bppRGBA, GUID_WICPixelFormat16bppGray,
                           GUID_WICPixelFormat48bppBGR, GUID_WICPixelFormat64bppBGRA}) {
    if (IsEqualGUID(format, wide)) return true;
  }
  return false;
}

}  // namespace

// Expects the file to stand just after the eight signature bytes. Returns an empty string on
// success, otherwise the message; image is untouched until checkSize has accepted the dimensions.
std::string Decode(std::FILE* file, const std::function<std::string(uint32_t, uint32_t)>& checkSize,
                   Decoded& image) {
  // The codec reads from memory: the signature again, then the rest.
  std::vector<uint8_t> bytes = {137, 80, 78, 71, 13, 10, 26, 10};
  uint8_t block[65536];
  for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.insert(bytes.end(), block, block + got);
  if (std::ferror(file)) return std::string("cannot read: ") + std::strerror(errno);
  // Only the restored signature is there, so nothing followed it in the file.
  if (bytes.size() == 8) return "truncated PNG data";
  Com com;
  Held<IWICImagingFactory> factory;
  if (!Factory(factory)) return "the Windows imaging codecs are not available";
  Held<IWICStream> stream;
  Held<IWICBitmapDecoder> decoder;
  Held<IWICBitmapFrameDecode> frame;
  HRESULT result = factory->CreateStream(&stream);
  // The stream uses this memory without copying it, so bytes must neither grow nor go away while
  // the decoder lives. It is declared before the stream and therefore outlives it.
  if (SUCCEEDED(result)) result = stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
  if (SUCCEEDED(result)) result = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &decoder);
  if (SUCCEEDED(result)) result = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
  if (SUCCEEDED(result)) result = decoder->GetFrame(0, &frame);
  UINT width = 0, height = 0;
  if (SUCCEEDED(result)) result = frame->GetSize(&width, &height);
  if (FAILED(result)) return Failed("bad PNG data", result);
  // Asked before the pixel buffer is allocated, so a refused size costs no memory for pixels.
  if (std::string refused = checkSize(width, height); !refused.empty()) return refused;
  WICPixelFormatGUID own{};
  frame->GetPixelFormat(&own);
  // RGBA, as wide as the image's own samples.
  const bool wide = Wide(own);
  image.width = width;
  image.height = height;
  image.channels = 4;
  image.depth = wide ? 16 : 8;
  // Four samples a pixel, of one or two bytes: a width of 10 gives 40 bytes, or 80 when wide.
  image.rowBytes = static_cast<size_t>(width) * (wide ? 8 : 4);
  image.data.resize(image.rowBytes * height);
  Held<IWICFormatConverter> converter;
  result = factory->CreateFormatConverter(&converter);
  if (SUCCEEDED(result))
    result = converter->Initialize(frame.get(), wide ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppRGBA,
                                   WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom);
  if (SUCCEEDED(result))
    result = converter->CopyPixels(nullptr, static_cast<UINT>(image.rowBytes), static_cast<UINT>(image.data.size()),
                                   image.data.data());
  if (FAILED(result)) return Failed("bad PNG data", result);
  // The codec's 16-bit samples are in the machine's order; the rows give
  // the high byte first.
  if (wide) {
    // The sample 0x1234 arrives as 34 12 and leaves as 12 34.
    for (size_t i = 0; i + 1 < image.data.size(); i += 2) std::swap(image.data[i], image.data[i + 1]);
  }
  return "";
}

// Rows hold R, G, B, A bytes when rgba is set, otherwise two palette indices a byte with the left
// pixel in the high half. On failure png stays empty and the message is returned.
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
  // TRUE makes the stream own its global memory and free it on release, so this function never
  // frees it.
  HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, &memory);
  if (SUCCEEDED(result)) result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
  if (SUCCEEDED(result)) result = encoder->Initialize(memory.get(), WICBitmapEncoderNoCache);
  if (SUCCEEDED(result)) result = encoder->CreateNewFrame(&frame, nullptr);
  if (SUCCEEDED(result)) result = frame->Initialize(nullptr);
  if (SUCCEEDED(result)) result = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
  WICPixelFormatGUID format = rgba ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat4bppIndexed;
  // SetPixelFormat may replace format with the nearest one the encoder supports, so everything
  // below tests format rather than rgba.
  if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
  const bool indexed = IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed);
  if (SUCCEEDED(result) && !indexed && !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) &&
      !IsEqualGUID(format, GUID_WICPixelFormat32bppBGR) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
    result = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  if (SUCCEEDED(result) && indexed) {
    WICColor colours[16];
    for (int i = 0; i < 16; ++i) {
      const machine::Rgb& c = machine::kPalette[static_cast<size_t>(i)];
      // WICColor is alpha, red, green, blue from the top byte down: the opaque colour 1, 2, 3
      // becomes 0xFF010203.
      colours[i] = 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
    }
    result = factory->CreatePalette(&palette);
    if (SUCCEEDED(result)) result = palette->InitializeCustom(colours, 16);
    if (SUCCEEDED(result)) result = frame->SetPalette(palette.get());
  }
  // Rows in the format the codec took: the indices as they are, or the
  // colours as blue, green, red (and alpha), where it would not take them.
  const int bytesPerPixel = indexed ? 0 : IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) ? 3 : 4;
  // Two pixels share a byte when indexed, rounded up: a width of 5 takes 3 bytes, against 15 or 20
  // in the colour formats.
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
        // The byte 0x3A yields index 3 for the even x and 10 for the odd one.
        const machine::Rgb& c = machine::kPalette[(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2]) & 0x0F];
        out[0] = c.b;
        out[1] = c.g;
        out[2] = c.r;
        if (bytesPerPixel == 4) out[3] = 0xFF;
      }
    }
    if (indexed) std::memcpy(line.data(), row, stride);
    result = frame->WritePixels(1, static_cast<UINT>(stride), static_cast<UINT>(stride), line.data());
  }
  // The frame must be committed before its encoder; only then is the stream a complete PNG.
  if (SUCCEEDED(result)) result = frame->Commit();
  if (SUCCEEDED(result)) result = encoder->Commit();
  HGLOBAL global = nullptr;
  if (SUCCEEDED(result)) result = GetHGlobalFromStream(memory.get(), &global);
  STATSTG status{};
  // The length comes from the stream, since the global block behind it can be larger than the data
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
