/*
 * Checks a PNG chunk by chunk and rebuilds a reduced stream for the codec, then turns the codec's
 * rows into the RGB or RGBA rows the picture rules read. ReadChunks runs a Walker, whose loop
 * hands each chunk to a handler; the handler reads it through Data, which verifies the CRC, and
 * passes what counts to Keep. Flags in the Walker carry the order of chunks from one handler to
 * the next. The Header filled on the way is needed again by Expand, so ReadChunks must have
 * succeeded before Expand is called with it.
 */
#include "tools/convert/png_chunks.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

// The messages are libpng's, as the Linux converter has always given them,
// so that a damaged file reads the same on every platform.

namespace convert::png {
namespace {

constexpr uint32_t kMaxLength = 0x7FFFFFFF;  // a chunk length's largest value
constexpr uint32_t kMaxWidth = 1000000;      // libpng's limit on either side
// Data is read in pieces of this size, so a chunk that claims a huge length costs memory only for
// the bytes that really arrive.
constexpr size_t kBlock = 65536;

// Inverting on entry and exit lets a result be passed back in as crc to go on: the CRC of a then b
// is Crc(Crc(0, a), b). Data relies on this to check a chunk piece by piece. The table is built
// once, on the first call.
uint32_t Crc(uint32_t crc, const uint8_t* bytes, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// The bytes are widened to unsigned before shifting, so a first byte of 128 or more does not reach
// an int's sign bit.
uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

void PutBe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A chunk's name as a message shows it: a byte that is no letter in hex.
std::string NameOf(const uint8_t* type) {
  // The bytes 'I', 'D', 0, 'T' give ID[00]T, so a message stays printable whatever the file holds.
  static const char kDigits[] = "0123456789ABCDEF";
  std::string name;
  for (int i = 0; i < 4; ++i) {
    if (IsLetter(type[i])) {
      name += static_cast<char>(type[i]);
    } else {
      name += {'[', kDigits[type[i] >> 4], kDigits[type[i] & 0x0F], ']'};
    }
  }
  return name;
}

// The ancillary chunks libpng reads itself; any of them before IHDR lacks it.
bool Known(const std::string& name) {
  static const char* const kKnown[] = {"bKGD", "cHRM", "eXIf", "gAMA", "hIST", "iCCP", "iTXt", "oFFs", "pCAL",
                                       "pHYs", "sBIT", "sCAL", "sPLT", "sRGB", "tEXt", "tIME", "tRNS", "zTXt"};
  return std::find(std::begin(kKnown), std::end(kKnown), name) != std::end(kKnown);
}

// The first of IHDR's faults, as libpng names it, or "".
std::string IhdrFault(uint32_t width, uint32_t height, int depth, int colourType, int compression, int filter,
                      int interlace) {
  // The order of the tests decides which fault is named when there are several. The callers rely
  // on what passes: colour types 0, 2, 3, 4 and 6, palette depths up to 8, and depths below 8 for
  // grey and palette images alone.
  if (width == 0) return "Image width is zero in IHDR";
  if (width > kMaxWidth) return "Image width exceeds user limit in IHDR";
  if (height == 0) return "Image height is zero in IHDR";
  if (height > kMaxWidth) return "Image height exceeds user limit in IHDR";
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return "Invalid bit depth in IHDR";
  if (colourType == 1 || colourType == 5 || colourType > 6) return "Invalid color type in IHDR";
  if ((colourType == 3 && depth > 8) || ((colourType == 2 || colourType == 4 || colourType == 6) && depth < 8)) {
    return "Invalid color type/bit depth combination in IHDR";
  }
  if (interlace > 1) return "Unknown interlace method in IHDR";
  if (compression != 0) return "Unknown compression method in IHDR";
  if (filter != 0) return "Unknown filter method in IHDR";
  return "";
}

// The chunks of a file, read one after another.
class Walker {
 public:
  // Keeps references to all but the file pointer, so the caller's objects must outlive the walk.
  Walker(std::FILE* file, const SizeCheck& checkSize, Header& header, std::vector<uint8_t>& stream)
      : file_(file), checkSize_(checkSize), header_(header), stream_(stream) {}

  std::string Walk() {
    // The caller has already read the signature from the file, so it is put back here for the
    // codec.
    stream_.assign({137, 80, 78, 71, 13, 10, 26, 10});
    for (;;) {
      uint8_t head[8];
      if (std::string refused = Read(head, sizeof head); !refused.empty()) return refused;
      // Tested before name_ is set, and so worded without a chunk name, which would still be the
      // previous chunk's.
      if (Be32(head) > kMaxLength) return "bad PNG data: PNG unsigned integer out of range";
      const uint32_t length = Be32(head);
      std::memcpy(type_, head + 4, 4);
      name_ = NameOf(type_);
      for (uint8_t c : type_) {
        if (!IsLetter(c)) return Bad("invalid chunk type");
      }
      std::string refused;
      if (name_ == "IHDR") {
        refused = Ihdr(length);
      } else if (name_ == "PLTE") {
        refused = Plte(length);
      } else if (name_ == "IDAT") {
        refused = Idat(length);
      } else if (name_ == "IEND") {
        refused = End(length);
      } else {
        refused = Other(length);
      }
      if (!refused.empty() || ended_) return refused;
      // Set once a chunk of another kind has followed image data. In IDAT, IDAT, tEXt, IDAT the
      // first two are kept and the last is passed over.
      if (name_ != "IDAT" && haveData_) afterData_ = true;
    }
  }

 private:
  std::string Bad(const std::string& what) const { return "bad PNG data: " + name_ + ": " + what; }
  // Bit 0x20 is what makes an ASCII letter lower case, so IHDR is critical and tRNS is not.
  bool Critical() const { return (type_[0] & 0x20) == 0; }

  std::string Read(uint8_t* bytes, size_t size) {
    if (std::fread(bytes, 1, size, file_) == size) return "";
    // A short read is either a host error or the file's end. EIO stands in where the error left
    // errno at 0.
    if (std::ferror(file_)) return std::string("cannot read: ") + std::strerror(errno != 0 ? errno : EIO);
    return "truncated PNG data";
  }

  // Reads a chunk's data and CRC: kept whole in data when keep, else passed
  // over. good says whether the CRC is right; a wrong one in a critical
  // chunk is the reason returned.
  std::string Data(uint32_t length, bool keep, std::vector<uint8_t>& data, bool& good) {
    // A PNG's CRC covers the type and the data but not the length, so it starts with the type.
    uint32_t crc = Crc(0, type_, 4);
    std::vector<uint8_t> block(std::min<size_t>(length, kBlock));
    for (uint32_t left = length; left > 0;) {
      const size_t size = std::min<size_t>(left, kBlock);
      if (std::string refused = Read(block.data(), size); !refused.empty()) return refused;
      crc = Crc(crc, block.data(), size);
      if (keep) data.insert(data.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
      left -= static_cast<uint32_t>(size);
    }
    uint8_t stored[4];
    if (std::string refused = Read(stored, sizeof stored); !refused.empty()) return refused;
    good = Be32(stored) == crc;
    // A wrong CRC in an ancillary chunk returns "" with good false, so a caller that uses such
    // data must look at good. For a critical chunk "" already means the CRC was right.
    return good || !Critical() ? "" : Bad("CRC error");
  }

  // The chunk as the codec gets it.
  void Keep(const std::vector<uint8_t>& data) {
    // The length and CRC are written anew because data may be shorter than the chunk in the file,
    // as with a trimmed palette. The type is that of the chunk being walked.
    PutBe32(stream_, static_cast<uint32_t>(data.size()));
    const size_t start = stream_.size();
    stream_.insert(stream_.end(), type_, type_ + 4);
    stream_.insert(stream_.end(), data.begin(), data.end());
    PutBe32(stream_, Crc(0, stream_.data() + start, stream_.size() - start));
  }

  std::string Ihdr(uint32_t length) {
    if (haveHeader_) return Bad("out of place");
    if (length != 13) return Bad("invalid");
    haveHeader_ = true;
    std::vector<uint8_t> data;
    bool good = false;
    if (std::string refused = Data(length, true, data, good); !refused.empty()) return refused;
    if (Be32(data.data()) > kMaxLength || Be32(data.data() + 4) > kMaxLength) {
      return "bad PNG data: PNG unsigned integer out of range";
    }
    // The fields are stored before they are judged, so after a refusal the header may hold the
    // refused values.
    header_.width = Be32(data.data());
    header_.height = Be32(data.data() + 4);
    header_.depth = data[8];
    header_.colourType = data[9];
    header_.interlace = data[12];
    const std::string fault = IhdrFault(header_.width, header_.height, data[8], data[9], data[10], data[11], data[12]);
    if (!fault.empty()) return "bad PNG data: Invalid IHDR data (" + fault + ")";
    Keep(data);
    return "";
  }

  std::string Plte(uint32_t length) {
    if (!haveHeader_) return Bad("missing IHDR");
    if (havePalette_) return Bad("duplicate");
    std::vector<uint8_t> data;
    bool good = false;
    // Only a palette image needs its PLTE. In other images the chunk is read for its CRC and left
    // out of the stream.
    const bool used = !haveData_ && header_.colourType == 3;
    // Set even for an unused PLTE, so a second one is a duplicate in any colour type. A first one
    // after the image data is passed over.
    if (!haveData_) havePalette_ = true;
    if (std::string refused = Data(length, used, data, good); !refused.empty() || !used) return refused;
    if (length > 3 * 256 || length % 3 != 0) return Bad("invalid");
    // Entries past what the depth can index are never used.
    data.resize(std::min<size_t>(data.size(), size_t{3} << header_.depth));
    // At depth 2 at most 3 << 2 = 12 bytes, four entries, are left. The header and the stream take
    // the same cut palette, so tRNS and the indices are measured against what the codec sees.
    header_.palette = data;
    Keep(data);
    return "";
  }

  std::string Idat(uint32_t length) {
    if (!haveHeader_) return Bad("Missing IHDR before IDAT");
    if (header_.colourType == 3 && !havePalette_) return Bad("Missing PLTE before IDAT");
    if (!haveData_) {
      // The size is asked about once, at the first IDAT, so an image of the wrong size is refused
      // before its data is read.
      haveData_ = true;
      if (std::string refused = checkSize_(header_.width, header_.height); !refused.empty()) return refused;
    }
    // Image data after another chunk that followed it is never read.
    const bool used = !afterData_;
    // Data that is passed over is still read to its end, and a wrong CRC in it still refuses the
    // file, since IDAT is critical.
    std::vector<uint8_t> data;
    bool good = false;
    if (std::string refused = Data(length, used, data, good); !refused.empty()) return refused;
    if (used) Keep(data);
    return "";
  }

  std::string End(uint32_t length) {
    if (!haveHeader_ || !haveData_) return Bad("out of place");
    std::vector<uint8_t> data;
    bool good = false;
    if (std::string refused = Data(length, false, data, good); !refused.empty()) return refused;
    // An IEND that carries data is accepted, but the codec gets an empty one.
    Keep({});
    ended_ = true;
    return "";
  }

  // An ancillary chunk, or a critical one no PNG has.
  std::string Other(uint32_t length) {
    // Refusing an early tRNS here matters below: before IHDR the colour type is still the default
    // 0, and a two-byte tRNS would pass as a grey image's.
    if (!haveHeader_ && !Critical() && Known(name_)) return Bad("missing IHDR");
    const bool transparency = name_ == "tRNS";
    std::vector<uint8_t> data;
    bool good = false;
    if (std::string refused = Data(length, transparency, data, good); !refused.empty()) return refused;
    // Comes after Data, so a damaged unknown critical chunk is reported by its CRC error first.
    if (Critical()) return Bad("unhandled critical chunk");
    // The first tRNS of the right size for the image, in its place, counts.
    const int type = header_.colourType;
    // Grey takes one 16-bit sample, RGB three, and a palette one alpha byte for each of its first
    // entries, so there tRNS must follow PLTE. Types with their own alpha fit none of these.
    const bool fits = (type == 0 && length == 2) || (type == 2 && length == 6) ||
                      (type == 3 && havePalette_ && length > 0 && length <= header_.palette.size() / 3);
    // Each size that fits is above zero, so an empty transparency means none was taken yet. One
    // with a wrong CRC does not count, and a later good one still can.
    if (transparency && good && fits && !haveData_ && header_.transparency.empty()) {
      header_.transparency = data;
      Keep(data);
    }
    return "";
  }

  std::FILE* file_;
  const SizeCheck& checkSize_;
  Header& header_;
  std::vector<uint8_t>& stream_;
  // The raw bytes, used for the CRC, the stream and the critical bit; name_ is the readable form
  // for messages and comparisons.
  uint8_t type_[4] = {};
  std::string name_;
  bool haveHeader_ = false, havePalette_ = false;
  bool haveData_ = false, afterData_ = false, ended_ = false;
};

// Sample x of a row packed at depth bits.
int SampleAt(const uint8_t* row, int depth, size_t x) {
  switch (depth) {
    case 16: return row[2 * x] << 8 | row[2 * x + 1];
    case 8: return row[x];
    default: {
      // x counts samples, not pixels. At depth 2, sample 5 starts at bit 10: byte 1, shifted right
      // by 8 - 2 - 2 = 4 and masked with 3. Depths 1, 2 and 4 divide 8, so no sample crosses a
      // byte.
      const size_t bit = x * static_cast<size_t>(depth);
      return (row[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & ((1 << depth) - 1);
    }
  }
}

int ChannelsOf(Layout layout) {
  switch (layout) {
    case Layout::kGrey:
    case Layout::kIndex: return 1;
    case Layout::kGreyAlpha: return 2;
    case Layout::kRgb: return 3;
    case Layout::kRgba: return 4;
  }
  return 1;
}

}  // namespace

// Walk resets stream but not header, so pass a fresh Header: a transparency left in it would keep
// the file's own tRNS from being taken. On failure both may be partly filled.
std::string ReadChunks(std::FILE* file, const SizeCheck& checkSize, Header& header, std::vector<uint8_t>& stream) {
  return Walker(file, checkSize, header, stream).Walk();
}

Layout LayoutOf(int colourType) {
  switch (colourType) {
    case 0: return Layout::kGrey;
    case 2: return Layout::kRgb;
    case 3: return Layout::kIndex;
    case 4: return Layout::kGreyAlpha;
    // Stands for type 6, the only other one IhdrFault lets through.
    default: return Layout::kRgba;
  }
}

size_t RowBytes(Layout layout, int depth, uint32_t width) {
  // Rounds up to whole bytes: 42 grey pixels at depth 1 take (42 + 7) / 8 = 6.
  return (static_cast<size_t>(width) * static_cast<size_t>(ChannelsOf(layout) * depth) + 7) / 8;
}

void Expand(const Header& header, Samples samples, rows::Decoded& image) {
  const Layout layout = samples.layout;
  const bool index = layout == Layout::kIndex;
  const bool grey = layout == Layout::kGrey || layout == Layout::kGreyAlpha;
  const bool ownAlpha = layout == Layout::kGreyAlpha || layout == Layout::kRgba;
  // tRNS gives grey and RGB images a colour that is transparent.
  const bool keyed = !index && !ownAlpha && !header.transparency.empty();
  const int in = ChannelsOf(layout);
  // Palette entries are 8-bit whatever the depth of the indices, so an indexed image always comes
  // out at 8.
  const int depth = index || samples.depth < 8 ? 8 : samples.depth;
  const int top = (1 << depth) - 1;
  const int scale = index ? 1 : top / ((1 << samples.depth) - 1);  // bit replication, as 2-bit 1 is 0x55
  // An indexed image gets alpha even without tRNS, because an index past the palette's end is
  // marked by alpha 0.
  const int channels = index || ownAlpha || keyed ? 4 : 3;
  const size_t bytes = static_cast<size_t>(depth / 8);
  // Samples are never negative, so -1 matches none.
  int key[3] = {-1, -1, -1};
  for (size_t c = 0; keyed && c < header.transparency.size() / 2; ++c) {
    // Only the bits the depth has count.
    key[c] = (header.transparency[2 * c] << 8 | header.transparency[2 * c + 1]) & ((1 << samples.depth) - 1);
  }
  const size_t entries = header.palette.size() / 3;

  image.width = header.width;
  image.height = header.height;
  image.channels = channels;
  image.depth = depth;
  image.rowBytes = static_cast<size_t>(header.width) * static_cast<size_t>(channels) * bytes;
  image.top = 0;
  image.badIndex = {};
  // The buffer is handed over whole and later read with image.rowBytes, so samples.rowBytes must
  // equal it here, with no padding between rows.
  if (!index && !grey && !keyed && samples.depth >= 8) {
    image.data = std::move(samples.data);  // RGB or RGBA already, in the rules' packing
    return;
  }
  image.data.assign(image.rowBytes * header.height, 0);
  for (uint32_t y = 0; y < header.height; ++y) {
    const uint8_t* row = samples.data.data() + static_cast<size_t>(y) * samples.rowBytes;
    uint8_t* out = image.data.data() + static_cast<size_t>(y) * image.rowBytes;
    for (uint32_t x = 0; x < header.width; ++x) {
      int value[4] = {0, 0, 0, top};
      if (index) {
        const int i = SampleAt(row, samples.depth, x);
        if (static_cast<size_t>(i) >= entries) {
          // The loops run in reading order, so keeping the first one found gives the pixel
          // MatchPixels will meet first.
          if (image.badIndex.x < 0) image.badIndex = {static_cast<int>(x), static_cast<int>(y), i};
          value[3] = 0;
        } else {
          for (int c = 0; c < 3; ++c) value[c] = header.palette[3 * static_cast<size_t>(i) + static_cast<size_t>(c)];
          // tRNS may be shorter than the palette: with two bytes for 16 entries, entries 2 to 15
          // stay opaque.
          if (static_cast<size_t>(i) < header.transparency.size())
            value[3] = header.transparency[static_cast<size_t>(i)];
        }
      } else {
        int raw[4];
        for (int c = 0; c < in; ++c)
          raw[c] =
              SampleAt(row, samples.depth, static_cast<size_t>(x) * static_cast<size_t>(in) + static_cast<size_t>(c));
        const int colours = grey ? 1 : 3;
        // A grey sample fills all three colours. At depth 4 the scale is 255 / 15 = 17, so 10
        // becomes 170.
        for (int c = 0; c < 3; ++c) value[c] = raw[grey ? 0 : c] * scale;
        // Alpha follows the colours: sample 1 in grey with alpha, sample 3 in RGBA.
        if (ownAlpha) value[3] = raw[colours] * scale;
        if (keyed) {
          // The unscaled samples are compared, because the key is in the PNG's own depth; each
          // colour must match for the pixel to turn transparent.
          bool match = true;
          for (int c = 0; c < colours; ++c) match = match && raw[c] == key[c];
          if (match) value[3] = 0;
        }
      }
      uint8_t* p = out + static_cast<size_t>(x) * static_cast<size_t>(channels) * bytes;
      for (int c = 0; c < channels; ++c) {
        // High byte first, as Pixels::Sample reads it: 0x1234 is stored as 0x12, 0x34.
        if (bytes == 2) {
          p[2 * c] = static_cast<uint8_t>(value[c] >> 8);
          p[2 * c + 1] = static_cast<uint8_t>(value[c]);
        } else {
          p[c] = static_cast<uint8_t>(value[c]);
        }
      }
    }
  }
}

}  // namespace convert::png
