// Runs the built pixloom-convert on files in a temporary directory; PNGs are
// made and read back with the harness's own writer, a chunk walk and
// ImageMagick, so no part of the converter checks itself.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "icon_format/icon_format.h"
#include "machine/palette.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using pixtest::ReadFile;
using pixtest::WriteFile;

// What a spawned program left behind. A status of -1 stands for a program that did not exit by
// itself, such as one ended by a signal.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Where a spawned program's standard output goes.
enum class Output { kCaptured, kFull, kClosed };

// Runs program with args in directory, standard output and error captured;
// fileSizeLimit > 0 caps the size of any file the program writes.
Result Spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& directory,
             long fileSizeLimit = 0, Output output = Output::kCaptured) {
  // The capture files carry the test process's number, so that test programs running side by side
  // do not share them. They lie outside the test's own directory, where they would show up in
  // Entries().
  fs::path outPath = fs::temp_directory_path() / ("convert-out-" + std::to_string(getpid()));
  fs::path errPath = fs::temp_directory_path() / ("convert-err-" + std::to_string(getpid()));
  pid_t child = fork();
  if (child == 0) {
    // From here the child leaves by _exit, which skips the exit handlers and stream buffers copied
    // from the test process. 127 is the shell's status for a command that could not be run.
    if (chdir(directory.c_str()) != 0) _exit(127);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    // Writing to /dev/full fails with "No space left on device". The capture file opened above
    // stays empty but is still there to be read.
    if (output == Output::kFull && dup2(open("/dev/full", O_WRONLY), 1) < 0) _exit(127);
    // With descriptor 1 closed, a write to standard output fails with "Bad file descriptor".
    if (output == Output::kClosed) close(1);
    if (fileSizeLimit > 0) {
      // Going over the limit raises SIGXFSZ, which would end the program. An ignored signal stays
      // ignored across exec, and so the write fails with "File too large" instead.
      std::signal(SIGXFSZ, SIG_IGN);
      // The limit also holds for the captured standard error, a regular file: a message expected
      // under it must be shorter than the limit. The 100 bytes used below leave room for the one
      // line of about 55.
      rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // execvp wants pointers to non-const characters but does not change the strings. It searches
    // PATH for a name without a slash, which is how "convert" and "sh" are found.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  // Waiting for the child before reading makes the capture files complete, and lets the next call
  // use the same names again.
  int status = 0;
  waitpid(child, &status, 0);
  Result result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outPath), ReadFile(errPath)};
  fs::remove(outPath);
  fs::remove(errPath);
  return result;
}

// Colour of every cell: all 16 colours, no two neighbours alike.
std::vector<uint8_t> TestPicture(const std::vector<int>& colours = {}) {
  std::vector<uint8_t> picture(iconfile::kByteCount);
  for (int i = 0; i < iconfile::kByteCount; ++i) {
    // A step right adds 3 and a step down 7, and i / 97 adds at most 1 more, so neighbours are 3,
    // 4, 7 or 8 apart and never equal modulo 16. Cell 96 (row 2, column 16) has 14 + 48 + 0 = 62,
    // colour 14; cell 97 has 14 + 51 + 1 = 66, colour 2. With a list of four colours, a step of 4
    // or 8 can repeat one.
    int pick = (i / iconfile::kWidth) * 7 + (i % iconfile::kWidth) * 3 + i / 97;
    picture[i] = static_cast<uint8_t>(colours.empty() ? pick % 16 : colours[pick % colours.size()]);
  }
  return picture;
}

// The icon file a picture should become: one byte a cell, row by row, in the picture's own order
// and with nothing before or after.
std::string IconOf(const std::vector<uint8_t>& picture) {
  std::string bytes;
  for (uint8_t colour : picture) bytes += static_cast<char>(iconfile::ByteOfColour(colour));
  return bytes;
}

// 8-bit RGB of each pixel of picture enlarged scale times.
std::string RgbOf(const std::vector<uint8_t>& picture, int scale = 1) {
  std::string rgb;
  for (int y = 0; y < iconfile::kHeight * scale; ++y) {
    for (int x = 0; x < iconfile::kWidth * scale; ++x) {
      // Whole division gives each cell a square of scale by scale pixels: at scale 3, the pixel at
      // x 7, y 4 falls in column 2 of row 1, which is cell 42.
      const machine::Rgb& c = machine::kPalette[picture[(y / scale) * iconfile::kWidth + x / scale]];
      rgb += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    }
  }
  return rgb;
}

// The 16 colours as a PLTE chunk holds them, three bytes each and 48 in all, in the order of the
// colour numbers.
std::string PaletteBytes() {
  std::string bytes;
  for (const machine::Rgb& c : machine::kPalette)
    bytes += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
  return bytes;
}

// What the tests check of a PNG's form, apart from its pixels. Colour type and interlace start at
// -1 because 0 means something in both, so a file without an IHDR cannot pass for a grey or a
// plain one.
struct PngHeader {
  int width = 0, height = 0, depth = 0, colourType = -1, interlace = -1;
  std::string palette;
  bool hasTransparency = false;
};

// Walks the chunks of a PNG file for its header and palette.
PngHeader HeaderOf(const std::string& png) {
  PngHeader header;
  // PNG stores its numbers with the high byte first. The bytes go through uint8_t, since a plain
  // char of 0x80 or more could be negative and spoil the bits above it.
  auto be32 = [&png](size_t at) {
    return static_cast<int>(static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
                            static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]));
  };
  // The first chunk follows the 8 bytes of the signature. A chunk's length and type take 8 bytes,
  // so the walk stops when fewer are left; the CRCs are not looked at.
  for (size_t at = 8; at + 8 <= png.size();) {
    size_t length = static_cast<size_t>(be32(at));
    std::string type = png.substr(at + 4, 4);
    if (type == "IHDR") {
      // The data starts 8 bytes into the chunk: width and height of 4 bytes each, then one byte
      // each for depth, colour type, compression, filter and interlace, which puts the last at 20.
      header.width = be32(at + 8);
      header.height = be32(at + 12);
      header.depth = static_cast<uint8_t>(png[at + 16]);
      header.colourType = static_cast<uint8_t>(png[at + 17]);
      header.interlace = static_cast<uint8_t>(png[at + 20]);
    }
    if (type == "PLTE") header.palette = png.substr(at + 8, length);
    if (type == "tRNS") header.hasTransparency = true;
    // Length, type and CRC take 12 bytes besides the data: from the IHDR at 8, with its 13 bytes
    // of data, the walk goes on at 33.
    at += 12 + length;
  }
  return header;
}

std::string Be32(uint32_t value) {
  std::string bytes;
  // The shift brings each byte down to the low end and the cast drops what is above it: 0xAAAA
  // gives 00 00 AA AA.
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
  return bytes;
}

// A chunk: length, type, data and CRC, the CRC spoilt when badCrc.
std::string Chunk(const std::string& type, const std::string& data, bool badCrc = false) {
  const std::string named = type + data;
  // A chunk's CRC covers its type and data but not its length. One flipped bit is enough to make
  // it wrong while the chunk keeps its shape.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(named.data()), static_cast<uInt>(named.size()));
  return Be32(static_cast<uint32_t>(data.size())) + named + Be32(static_cast<uint32_t>(badCrc ? crc ^ 1 : crc));
}

// The 13 bytes of IHDR data. The last three, all 0, stand for the one compression, the one filter
// method and no interlacing. Values PNG does not allow are written as they are given, which the
// damaged files need.
std::string Ihdr(int width, int height, int depth, int colourType) {
  return Be32(static_cast<uint32_t>(width)) + Be32(static_cast<uint32_t>(height)) +
         std::string({static_cast<char>(depth), static_cast<char>(colourType), 0, 0, 0});
}

// The image data of rows, each given without its filter byte.
std::string Idat(const std::vector<std::string>& rows) {
  std::string raw;
  // Filter type 0 in front of a row says that its bytes are stored as they are.
  for (const std::string& row : rows) raw += '\0' + row;
  // compressBound gives room for the worst case; compress then sets size to what it used, and the
  // string is cut to that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(size);
  return packed;
}

// Holds no zero byte, so the string made from the literal has all 8 bytes.
const std::string kSignature = "\x89PNG\r\n\x1a\n";

// A PNG made byte by byte, without the converter or ImageMagick: samples
// are the pixels' bytes row by row (a 16-bit sample high byte first), each
// row stored unfiltered; a palette is written when given.
std::string RawPng(int width, int height, int depth, int colourType, const std::string& samples,
                   const std::string& palette = "") {
  // The row length comes from the samples and not from width, depth and colour type: 40x35 in
  // 8-bit RGB has 4200 bytes, so 120 a row. The caller must give samples that fit the header and
  // divide evenly by height.
  const size_t rowBytes = samples.size() / static_cast<size_t>(height);
  std::vector<std::string> rows;
  for (size_t row = 0; row < static_cast<size_t>(height); ++row)
    rows.push_back(samples.substr(row * rowBytes, rowBytes));
  return kSignature + Chunk("IHDR", Ihdr(width, height, depth, colourType)) +
         (palette.empty() ? "" : Chunk("PLTE", palette)) + Chunk("IDAT", Idat(rows)) + Chunk("IEND", "");
}

// Gives each test an empty directory of its own, in which the programs are also started, so that
// the tests can pass bare file names and find the same names in messages. Path() turns such a name
// into one the test process itself can open.
class Convert : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pixloom-convert-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in pattern itself, so dir can be set only
    // after it.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // PIXLOOM_CONVERT is the path of the converter under test, set by the build.
  Result Run(const std::vector<std::string>& args, long fileSizeLimit = 0, Output output = Output::kCaptured) {
    return Spawn(PIXLOOM_CONVERT, args, dir, fileSizeLimit, output);
  }
  // ImageMagick, with its own check that it worked.
  void Magick(const std::vector<std::string>& args) {
    // A failed ASSERT leaves this function only and not the test that called it: the failure is
    // recorded and the test goes on.
    Result result = Spawn("convert", args, dir);
    ASSERT_EQ(result.status, 0) << "convert failed: " << result.err;
  }
  // The 8-bit RGB pixels of a picture file, as ImageMagick reads them.
  std::string PixelsOf(const std::string& name) {
    // The raw pixels go by way of a file in the test's directory, which is removed again so that
    // it does not count in a later Entries().
    Magick({name, "-depth", "8", "rgb:" + name + ".rgb"});
    std::string rgb = ReadFile(Path(name + ".rgb"));
    fs::remove(Path(name + ".rgb"));
    return rgb;
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  // Names starting with a dot are listed too, so comparing the sets from before and after a run
  // also shows a temporary file left behind.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path dir;
};

TEST_F(Convert, IconToPngAndBackIsByteIdentical) {
  std::vector<uint8_t> picture = TestPicture();
  // An icon file may be longer than its 1,400 picture bytes. The rest is passed over on reading,
  // and for that reason the way back is compared with the picture's bytes alone.
  WriteFile(Path("ICON"), IconOf(picture) + "tail bytes are not part of the picture");

  Result toPng = Run({"ICON", "pic.png"});
  ASSERT_EQ(toPng.status, 0) << toPng.err;
  // A conversion that works says nothing on either stream.
  EXPECT_EQ(toPng.out + toPng.err, "");
  PngHeader header = HeaderOf(ReadFile(Path("pic.png")));
  EXPECT_EQ(header.width, 40);
  EXPECT_EQ(header.height, 35);
  // Sixteen colours fit in 4 bits as well as in 8, so either depth will do.
  EXPECT_TRUE(header.depth == 4 || header.depth == 8) << header.depth;
  EXPECT_EQ(header.colourType, 3);
  // The whole palette is expected in the order of the colour numbers, even if a picture does not
  // use all of it.
  EXPECT_EQ(header.palette, PaletteBytes());
  EXPECT_FALSE(header.hasTransparency);
  EXPECT_EQ(PixelsOf("pic.png"), RgbOf(picture));

  Result back = Run({"pic.png", "BACK"});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(ReadFile(Path("BACK")), IconOf(picture));
}

TEST_F(Convert, ScaledOutputHasSquareBlocksAndReadsBack) {
  std::vector<uint8_t> picture = TestPicture();
  WriteFile(Path("ICON"), IconOf(picture));
  // Both files are written anew at each scale, over those of the scale before: 7 gives a PNG of
  // 280x245, read back into the same 1,400 bytes.
  for (int scale : {1, 2, 3, 7}) {
    SCOPED_TRACE(scale);
    Result toPng = Run({"--scale", std::to_string(scale), "ICON", "big.png"});
    ASSERT_EQ(toPng.status, 0) << toPng.err;
    PngHeader header = HeaderOf(ReadFile(Path("big.png")));
    EXPECT_EQ(header.width, 40 * scale);
    EXPECT_EQ(header.height, 35 * scale);
    EXPECT_EQ(header.palette, PaletteBytes());
    EXPECT_EQ(PixelsOf("big.png"), RgbOf(picture, scale));
    Result back = Run({"big.png", "BACK"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(ReadFile(Path("BACK")), IconOf(picture));
  }
  // The option may also stand between the names, with its number after an equals sign. Three times
  // 40 makes the width of 120.
  ASSERT_EQ(Run({"ICON", "--scale=3", "eq.png"}).status, 0);
  EXPECT_EQ(HeaderOf(ReadFile(Path("eq.png"))).width, 120);
}

TEST_F(Convert, PngToIconToPngKeepsPixels) {
  std::vector<uint8_t> picture = TestPicture();
  // The input is known by its signature, the output by its ending in any case.
  WriteFile(Path("picture"), RawPng(40, 35, 8, 2, RgbOf(picture)));
  // The output name has no PNG ending, so an icon is written.
  Result toIcon = Run({"picture", "ICON"});
  ASSERT_EQ(toIcon.status, 0) << toIcon.err;
  Result toPng = Run({"ICON", "AGAIN.PNG"});
  ASSERT_EQ(toPng.status, 0) << toPng.err;
  EXPECT_EQ(PixelsOf("AGAIN.PNG"), RgbOf(picture));
}

TEST_F(Convert, ReadsFromAPipe) {
  std::vector<uint8_t> picture = TestPicture();
  WriteFile(Path("ICON"), IconOf(picture));
  // A pipe cannot be rewound: the bytes read to tell a PNG from an icon must still be there for
  // the conversion. Both kinds are sent through one.
  const std::string command = std::string(PIXLOOM_CONVERT) + " /dev/stdin";
  // The shell gives the status of the pipeline's last command, which is the converter.
  Result toPng = Spawn("sh", {"-c", "cat ICON | " + command + " pipe.png"}, dir);
  ASSERT_EQ(toPng.status, 0) << toPng.err;
  Result back = Spawn("sh", {"-c", "cat pipe.png | " + command + " BACK"}, dir);
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(ReadFile(Path("BACK")), IconOf(picture));
}

// PNGs as another program writes them: every colour type and depth.
struct MadeByMagick {
  // Not only a label: a name starting with "interlaced" makes the test expect an interlaced file.
  const char* what;
  std::vector<std::string> options;  // before the output name
  const char* output;
  // What the finished file must have: these check ImageMagick's work before the converter gets the
  // file.
  int colourType, depth, scale;
  std::vector<int> colours;  // the colours used, all 16 when empty
};

TEST_F(Convert, ReadsPngsMadeByImageMagick) {
  // Black, dark grey, light grey and white, from dark to light. Grey files can hold no other
  // colours, and these four fit even 2 bits, whose samples 0 to 3 stand for 0x00, 0x55, 0xAA and
  // 0xFF.
  const std::vector<int> greys = {0, 8, 7, 15};
  const MadeByMagick cases[] = {
      {"RGB", {}, "PNG24:in.png", 2, 8, 1, {}},
      {"RGBA", {}, "PNG32:in.png", 6, 8, 1, {}},
      {"16-bit RGB", {}, "PNG48:in.png", 2, 16, 1, {}},
      {"16-bit RGBA", {}, "PNG64:in.png", 6, 16, 1, {}},
      {"8-bit palette", {}, "PNG8:in.png", 3, 8, 1, {}},
      {"grey", {"-define", "png:color-type=0", "-define", "png:bit-depth=8"}, "in.png", 0, 8, 1, greys},
      {"2-bit grey", {"-define", "png:color-type=0", "-define", "png:bit-depth=2"}, "in.png", 0, 2, 1, greys},
      {"grey and alpha", {"-define", "png:color-type=4"}, "in.png", 4, 8, 1, greys},
      {"interlaced RGB", {"-interlace", "PNG"}, "PNG24:in.png", 2, 8, 1, {}},
      {"RGB enlarged 4 times", {"-sample", "400%"}, "PNG24:in.png", 2, 8, 4, {}},
  };
  for (const MadeByMagick& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> picture = TestPicture(c.colours);
    WriteFile(Path("src.rgb"), RgbOf(picture));
    // Raw RGB has no header, so ImageMagick must be told size and depth before the name. The
    // case's options follow it, as they work on the picture already read.
    std::vector<std::string> args = {"-size", "40x35", "-depth", "8", "rgb:src.rgb"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.output);
    Magick(args);
    PngHeader header = HeaderOf(ReadFile(Path("in.png")));
    // Without these checks a case could pass on a file of another kind than the one it is named
    // for, if ImageMagick chose a different form.
    ASSERT_EQ(header.colourType, c.colourType);
    ASSERT_EQ(header.depth, c.depth);
    ASSERT_EQ(header.width, 40 * c.scale);
    // rfind with position 0 can match at the start alone, so this asks whether the name begins
    // with the word.
    EXPECT_EQ(header.interlace, std::string(c.what).rfind("interlaced", 0) == 0 ? 1 : 0);

    Result result = Run({"in.png", "ICON"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(Path("ICON")), IconOf(picture));
  }
}

// Input files for the error cases.
std::string PalettePng(int width, int height, const std::function<uint8_t(int, int)>& colour) {
  // The harness writes to a path, so the file is made outside the test's directory, read back and
  // removed before the test takes its list of entries.
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y * width + x)] = colour(x, y);
  }
  std::string path = (fs::temp_directory_path() / ("convert-fixture-" + std::to_string(getpid()))).string();
  pixtest::WritePng(path, pixels, width, height);
  std::string png = ReadFile(path);
  fs::remove(path);
  return png;
}

// Sound in all its parts, for the cases that then cut it short or damage one place.
std::string ValidPng() {
  return PalettePng(40, 35, [](int x, int y) { return static_cast<uint8_t>((x + y) % 16); });
}

// The same PNG with the data of its first chunk of that type replaced, and
// the chunk's CRC made right again.
std::string WithChunkData(const std::string& png, const std::string& type, const std::string& data) {
  // The type stands 4 bytes into its chunk, after the length, so stepping back 4 finds the chunk's
  // start. The type must be in the file, and its four letters must not turn up earlier in other
  // data.
  size_t at = png.find(type) - 4;
  size_t length = static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
                  static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]);
  // Picks up again after the old chunk: 12 bytes for length, type and CRC, plus its data. Chunk
  // writes a length of its own, so the new data may be shorter or longer.
  return png.substr(0, at) + Chunk(type, data) + png.substr(at + 12 + length);
}

// An 8-bit palette PNG with the first `entries` of the 16 colours as its
// palette and any index in its pixels.
std::string IndexedPng(int width, int height, int entries, const std::function<uint8_t(int, int)>& index) {
  // The indices are written unchecked, so that a test can name a palette entry that is not there.
  std::string samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) samples += static_cast<char>(index(x, y));
  }
  return RawPng(width, height, 8, 3, samples, PaletteBytes().substr(0, 3 * static_cast<size_t>(entries)));
}

// Rows of a 40 x 35 image of picture: 16-bit RGB, or 16-bit grey where each
// colour is a grey.
std::vector<std::string> SixteenBitRows(const std::vector<uint8_t>& picture, bool grey) {
  std::vector<std::string> rows(iconfile::kHeight);
  for (int i = 0; i < iconfile::kByteCount; ++i) {
    const machine::Rgb& c = machine::kPalette[picture[static_cast<size_t>(i)]];
    // A sample is its byte twice over, which scales it exactly from 8 to 16 bits: 0x55 becomes
    // 0x5555. For a grey the red byte serves, as the three are alike. A row comes to 240 bytes in
    // RGB and 80 in grey.
    for (uint8_t sample : grey ? std::vector<uint8_t>{c.r} : std::vector<uint8_t>{c.r, c.g, c.b}) {
      rows[static_cast<size_t>(i / iconfile::kWidth)] += {static_cast<char>(sample), static_cast<char>(sample)};
    }
  }
  return rows;
}

// One run that must fail. args holds the input and then the output name, and message leaves out
// the program's name and the line end, which the test adds.
struct BadInput {
  const char* input;
  std::function<std::string()> bytes;  // nothing is written when null
  std::vector<std::string> args;
  const char* message;
};

TEST_F(Convert, BadInputIsOneLineAndWritesNothing) {
  const std::string icon = IconOf(TestPicture());
  std::string badByte = icon;
  // One above the highest colour byte, 75. Offset 40 starts the second row; for icon files the
  // message counts rows and columns from 1, whereas places in a PNG count from 0.
  badByte[40] = 76;
  std::string lowByte = icon;
  // One below the lowest colour byte, 60, in the very last cell.
  lowByte[1399] = 59;
  std::string png = ValidPng();
  std::string badCrc = png;
  // Ten bytes on from the start of the type is byte 6 of the data, the red of entry 2. The stored
  // CRC stays as it was and so no longer fits.
  badCrc[png.find("PLTE") + 10] ^= 0x55;
  // The sizes each miss in their own way: 41x35 is no multiple, 80x35 is doubled in width alone,
  // and 4040x3535 is an exact 101 times, one past the limit. In the 80x70 picture the odd pixel at
  // 11,5 belongs to the 2x2 block whose corner is 10,4. Cutting off 12 bytes takes away exactly
  // the empty IEND chunk, with the whole picture still there.
  const BadInput cases[] = {
      {"ICON",
       [&] { return icon.substr(0, 1399); },
       {"ICON", "out.png"},
       "ICON: an icon file takes 1,400 bytes, this one has 1399"},
      {"ICON",
       [] { return std::string(); },
       {"ICON", "out.png"},
       "ICON: an icon file takes 1,400 bytes, this one has 0"},
      {"ICON",
       [&] { return badByte; },
       {"ICON", "out.png"},
       "ICON: byte 76 at offset 40 (row 2, column 1) is not a colour (60..75)"},
      {"ICON",
       [&] { return lowByte; },
       {"ICON", "out.png"},
       "ICON: byte 59 at offset 1399 (row 35, column 40) is not a colour (60..75)"},
      {"in.png",
       [] { return PalettePng(41, 35, [](int, int) { return uint8_t{1}; }); },
       {"in.png", "OUT"},
       "in.png: size 41x35 is not 40x35 or an exact enlargement of it (up to 100 times)"},
      {"in.png",
       [] { return PalettePng(80, 35, [](int, int) { return uint8_t{1}; }); },
       {"in.png", "OUT"},
       "in.png: size 80x35 is not 40x35 or an exact enlargement of it (up to 100 times)"},
      {"in.png",
       [] { return PalettePng(4040, 3535, [](int, int) { return uint8_t{1}; }); },
       {"in.png", "OUT"},
       "in.png: size 4040x3535 is not 40x35 or an exact enlargement of it (up to 100 times)"},
      {"in.png",
       [] { return PalettePng(80, 70, [](int x, int y) { return static_cast<uint8_t>(x == 11 && y == 5 ? 12 : 0); }); },
       {"in.png", "OUT"},
       "in.png: the 2x2 block at 10,4 is not one colour: #000000 at 10,4, #FF5555 at 11,5"},
      {"in.png", [&] { return png.substr(0, png.size() / 2); }, {"in.png", "OUT"}, "in.png: truncated PNG data"},
      {"in.png", [&] { return png.substr(0, png.size() - 12); }, {"in.png", "OUT"}, "in.png: truncated PNG data"},
      {"in.png", [&] { return png.substr(0, 5); }, {"in.png", "OUT"}, "in.png: truncated PNG data"},
      {"in.png", [&] { return badCrc; }, {"in.png", "OUT"}, "in.png: bad PNG data: PLTE: CRC error"},
      // A zlib header, then a deflate block of the reserved type.
      {"in.png",
       [&] { return WithChunkData(png, "IDAT", std::string("\x78\x9c\xff\xff\xff\xff", 6)); },
       {"in.png", "OUT"},
       "in.png: bad PNG data: IDAT: invalid block type"},
      {"in.png",
       [&] { return WithChunkData(png, "IHDR", std::string(13, '\0')); },
       {"in.png", "OUT"},
       "in.png: bad PNG data: Invalid IHDR data (Image width is zero in IHDR)"},
      {"in.png", [] { return std::string("GIF89a, not a PNG"); }, {"in.png", "OUT"}, "in.png: not a PNG file"},
      // An index past the palette's end has no colour at all.
      {"in.png",
       [] {
         // The palette has entries 0 to 15, and the one pixel that asks for entry 20 is named by
         // its place.
         return IndexedPng(40, 35, 16, [](int x, int y) { return static_cast<uint8_t>(x == 5 && y == 7 ? 20 : 3); });
       },
       {"in.png", "OUT"},
       "in.png: palette index 20 at 5,7 is not one of the 16 colours"},
      {"in.png",
       [] {
         // The same odd pixel as in the block case above, now with the first index past the end:
         // it is reported for its index, not as a block of two colours.
         return IndexedPng(80, 70, 16, [](int x, int y) { return static_cast<uint8_t>(x == 11 && y == 5 ? 16 : 0); });
       },
       {"in.png", "OUT"},
       "in.png: palette index 16 at 11,5 is not one of the 16 colours"},
      {"in.png",
       [] { return IndexedPng(40, 35, 8, [](int x, int) { return static_cast<uint8_t>(x % 16); }); },
       {"in.png", "OUT"},
       "in.png: palette index 8 at 8,0 is not one of the 16 colours"},
      {"in.png", [] { return std::string(); }, {"in.png", "OUT"}, "in.png: empty file, not a PNG"},
      {"missing.png", nullptr, {"missing.png", "OUT"}, "missing.png: cannot open: No such file or directory"},
      {"ICON",
       [&] { return icon; },
       {"ICON", "no/such/dir/out.png"},
       "no/such/dir/out.png: cannot write: No such file or directory"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.message);
    // A case without bytes, missing.png, is about an input that does not exist.
    if (c.bytes) WriteFile(Path(c.input), c.bytes());
    const std::string target = c.args[1];
    // Once with no target, once over an existing one that must survive.
    for (bool existing : {false, true}) {
      // Nothing can already exist in a directory that is not there, so that case has one round.
      if (existing && target.find('/') != std::string::npos) continue;
      if (existing) WriteFile(Path(target), "the old file");
      // Taken after the input and the old file are written, so that the run must neither add a
      // name nor take one away.
      std::set<std::string> before = Entries();
      Result result = Run(c.args);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, std::string("pixloom-convert: ") + c.message + "\n");
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(Entries(), before);
      // The names alone would not show an old file that was emptied or half written.
      EXPECT_EQ(ReadFile(Path(target)), existing ? "the old file" : "");
      // Removing a file that is not there is no error, so this serves both rounds.
      fs::remove(Path(target));
    }
    // Leaves the directory empty for the next case, which may use the same names.
    fs::remove(Path(c.input));
  }
}

// PNGs made chunk by chunk, damaged or at the edges of what a PNG can be:
// the converter's verdict on each is the one the Windows converter must
// give too (tests/windows/wine_test.py feeds it the same table).
TEST_F(Convert, DamagedAndEdgePngs) {
  // Greys are kept apart because the 16-bit grey files can hold no other colours.
  const std::vector<uint8_t> picture = TestPicture();
  const std::vector<uint8_t> greys = TestPicture({0, 8, 7, 15});
  // The same picture in two packings: indices has a byte for each pixel, nibbles has two pixels to
  // a byte.
  std::vector<std::string> indices(iconfile::kHeight), nibbles(iconfile::kHeight);
  for (int i = 0; i < iconfile::kByteCount; ++i) {
    const int y = i / iconfile::kWidth, x = i % iconfile::kWidth;
    indices[static_cast<size_t>(y)] += static_cast<char>(picture[static_cast<size_t>(i)]);
    // Four bits a pixel, 15 palette entries: the last pixel's index 15 has none.
    const int index = i == iconfile::kByteCount - 1 ? 15 : picture[static_cast<size_t>(i)] % 15;
    std::string& row = nibbles[static_cast<size_t>(y)];
    // The left pixel of a pair takes the high four bits: pixels 3 and 10 make the byte 0x3A. A row
    // of 40 pixels is 20 bytes long.
    if (x % 2 == 0) {
      row += static_cast<char>(index << 4);
    } else {
      row.back() = static_cast<char>(row.back() | index);
    }
  }
  // The parts of a good file, which the cases put together with one part spoilt, added or
  // exchanged.
  const std::string header = Chunk("IHDR", Ihdr(40, 35, 8, 3));
  const std::string palette = Chunk("PLTE", PaletteBytes());
  const std::string data = Chunk("IDAT", Idat(indices));
  const std::string end = Chunk("IEND", "");
  std::vector<std::string> offColour = SixteenBitRows(picture, false);
  // A pixel is 6 bytes here, so this is the pixel at 3,2. Its last blue byte is 0xAB where the
  // light grey has 0xAA: one step of 65536 must be enough to refuse it.
  offColour[2].replace(3 * 6, 6, "\xAA\xAA\xAA\xAA\xAA\xAB");
  const std::string greyRows = Idat(SixteenBitRows(greys, true));
  const std::string greyKey = Be32(0xAAAA).substr(2);  // the grey 0xAAAA is transparent
  // The first light grey cell in reading order, which is the one the message names. Cells 0, 1 and
  // 2 pick 0, 3 and 6, and 6 modulo 4 is 2, the grey 7: so the place is 2,0.
  size_t firstKeyed = 0;
  while (greys[firstKeyed] != 7) ++firstKeyed;
  const std::string keyedAt = std::to_string(firstKeyed % 40) + "," + std::to_string(firstKeyed / 40);

  // Texts with a zero byte inside are given with their length, as in the tEXt chunk: 7 letters,
  // the zero and 12 more make 20. Of the palette, 45 bytes are 15 entries, so index 15 is the
  // first without a colour. The transparent grey is an exact palette colour, so its transparency
  // alone is what refuses it.
  const struct {
    const char* what;
    std::string png;
    std::string message;  // "" when it converts to the icon
    std::vector<uint8_t> icon;
  } cases[] = {
      {"bad CRC in IHDR",
       kSignature + Chunk("IHDR", Ihdr(40, 35, 8, 3), true) + palette + data + end,
       "bad PNG data: IHDR: CRC error",
       {}},
      {"bad CRC in IDAT",
       kSignature + header + palette + Chunk("IDAT", Idat(indices), true) + end,
       "bad PNG data: IDAT: CRC error",
       {}},
      {"bad CRC in IEND",
       kSignature + header + palette + data + Chunk("IEND", "", true),
       "bad PNG data: IEND: CRC error",
       {}},
      // An ancillary chunk says nothing the picture needs: passed over.
      {"bad CRC in a tEXt after the image",
       kSignature + header + palette + data + Chunk("tEXt", std::string("Comment\0made by hand", 20), true) + end, "",
       picture},
      {"bad CRC in a tRNS, so nothing is transparent",
       kSignature + header + palette + Chunk("tRNS", std::string(16, '\0'), true) + data + end, "", picture},
      {"cut inside the image data",
       (kSignature + header + palette + data).substr(0, 60 + data.size() / 2),
       "truncated PNG data",
       {}},
      {"a critical chunk no PNG has",
       kSignature + header + palette + Chunk("ABCD", "x") + data + end,
       "bad PNG data: ABCD: unhandled critical chunk",
       {}},
      {"16 bits in a palette image",
       kSignature + Chunk("IHDR", Ihdr(40, 35, 16, 3)) + palette + data + end,
       "bad PNG data: Invalid IHDR data (Invalid color type/bit depth combination in IHDR)",
       {}},
      {"4-bit index past the palette",
       kSignature + Chunk("IHDR", Ihdr(40, 35, 4, 3)) + Chunk("PLTE", PaletteBytes().substr(0, 45)) +
           Chunk("IDAT", Idat(nibbles)) + end,
       "palette index 15 at 39,34 is not one of the 16 colours",
       {}},
      {"16-bit RGB in exact colours",
       kSignature + Chunk("IHDR", Ihdr(40, 35, 16, 2)) + Chunk("IDAT", Idat(SixteenBitRows(picture, false))) + end, "",
       picture},
      {"16-bit grey in exact greys", kSignature + Chunk("IHDR", Ihdr(40, 35, 16, 0)) + Chunk("IDAT", greyRows) + end,
       "", greys},
      {"16-bit grey with a transparent grey",
       kSignature + Chunk("IHDR", Ihdr(40, 35, 16, 0)) + Chunk("tRNS", greyKey) + Chunk("IDAT", greyRows) + end,
       "pixel at " + keyedAt + " is not opaque (alpha 0 of 65535)",
       {}},
      {"16-bit RGB one sample off",
       kSignature + Chunk("IHDR", Ihdr(40, 35, 16, 2)) + Chunk("IDAT", Idat(offColour)) + end,
       "colour #AAAAAAAAAAAB at 3,2 is not one of the 16 colours",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("in.png"), c.png);
    Result result = Run({"in.png", "ICON"});
    if (c.message.empty()) {
      EXPECT_EQ(result.status, 0) << result.err;
      // A damaged chunk that is passed over gives no warning either.
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(ReadFile(Path("ICON")), IconOf(c.icon));
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "pixloom-convert: in.png: " + c.message + "\n");
      // A true check for each case, since the ICON of the case before has been removed.
      EXPECT_FALSE(fs::exists(Path("ICON")));
    }
    fs::remove(Path("ICON"));
  }
}

// Pictures of 8-bit RGB, 8-bit RGBA and 16-bit RGBA, one pixel off.
TEST_F(Convert, ColoursMustBeOpaquePaletteColours) {
  // The place and the new bytes of the one pixel changed, and the form the file is written in.
  // Where the form is PNG24 the alpha is not written.
  struct Case {
    int x, y;
    uint8_t r, g, b, a;
    const char* format;
    const char* message;
  };
  const Case cases[] = {
      {5, 7, 0x12, 0x34, 0x56, 0xFF, "PNG24", "colour #123456 at 5,7 is not one of the 16 colours"},
      {39, 34, 0xAA, 0x55, 0x01, 0xFF, "PNG32", "colour #AA5501 at 39,34 is not one of the 16 colours"},
      {2, 3, 0xFF, 0xFF, 0xFF, 0x80, "PNG32", "pixel at 2,3 is not opaque (alpha 128 of 255)"},
      {0, 0, 0x00, 0x00, 0x00, 0x00, "PNG32", "pixel at 0,0 is not opaque (alpha 0 of 255)"},
      {1, 0, 0xAA, 0xAA, 0xAA, 0xFE, "PNG64", "pixel at 1,0 is not opaque (alpha 65278 of 65535)"},
  };
  std::vector<uint8_t> picture = TestPicture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string rgba;
    std::string rgb = RgbOf(picture);
    // Puts a full alpha behind each pixel's three bytes, so that the one changed pixel is the sole
    // reason to refuse the file.
    for (size_t i = 0; i < rgb.size(); i += 3) rgba += rgb.substr(i, 3) + '\xFF';
    // Four bytes a pixel: for 5,7 this is (7 * 40 + 5) * 4 = 1140.
    size_t at = static_cast<size_t>(c.y * 40 + c.x) * 4;
    rgba.replace(at, 4,
                 {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), static_cast<char>(c.a)});
    const std::string format = c.format;
    std::string samples;  // as the format holds them, a 16-bit sample of byte b being b * 257
    for (size_t i = 0; i < rgba.size(); ++i) {
      // Each fourth byte is the alpha, which RGB has no room for.
      if (format == "PNG24" && i % 4 == 3) continue;
      // Written twice for 16 bits: the alpha 0xFE becomes 0xFEFE, the 65278 of the message. It
      // must be refused although it is close to opaque.
      samples += std::string(format == "PNG64" ? 2 : 1, rgba[i]);
    }
    // PNG's colour type 2 is RGB and 6 is RGB with alpha.
    WriteFile(Path("in.png"), RawPng(40, 35, format == "PNG64" ? 16 : 8, format == "PNG24" ? 2 : 6, samples));
    Result result = Run({"in.png", "ICON"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string("pixloom-convert: in.png: ") + c.message + "\n");
    EXPECT_FALSE(fs::exists(Path("ICON")));
  }
}

TEST_F(Convert, SixteenBitSamplesMatchOnlyExactly) {
  // 0xAA00 is near the palette's 0xAA but is not 0xAAAA.
  std::string rgb16;
  // Pixel 41 is the one at 1,1. A reader that kept just the high byte of each sample would see
  // 0xAA three times there and take it for the light grey. The length of 6 is given because the
  // literal has a zero byte.
  for (int i = 0; i < 40 * 35; ++i)
    rgb16 += std::string(i == 41 ? "\xAA\x00\xAA\xAA\xAA\xAA" : "\xAA\xAA\xAA\xAA\xAA\xAA", 6);
  WriteFile(Path("in.png"), RawPng(40, 35, 16, 2, rgb16));
  Result result = Run({"in.png", "ICON"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "pixloom-convert: in.png: colour #AA00AAAAAAAA at 1,1 is not one of the 16 colours\n");
}

// An application icon: the picture at a whole scale, or reduced, on a
// transparent square.
TEST_F(Convert, SquareIconCentresThePictureOnTransparency) {
  std::vector<uint8_t> picture = TestPicture();
  WriteFile(Path("ICON"), IconOf(picture));
  // size, whole scale (0: reduced), top left corner and height of the picture
  const struct {
    // The scale is the largest that fits, and an odd space leaves the smaller half above. For 128,
    // three times 40x35 is 120x105, leaving 8 / 2 = 4 at the left and 23 / 2 = 11 at the top.
    // Below 40 the picture takes the full width: 32 gives a height of 32 * 35 / 40 = 28 and a top
    // of 2.
    int size, scale, left, top, height;
  } cases[] = {{48, 1, 4, 6, 35},    {64, 1, 12, 14, 35}, {128, 3, 4, 11, 105},
               {256, 6, 8, 23, 210}, {32, 0, 0, 2, 28},   {16, 0, 0, 1, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Result result = Run({"--square", std::to_string(c.size), "ICON", "icon.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    PngHeader header = HeaderOf(ReadFile(Path("icon.png")));
    EXPECT_EQ(header.width, c.size);
    EXPECT_EQ(header.height, c.size);
    // Unlike the plain output, which is a palette image, a square icon is RGB with alpha.
    EXPECT_EQ(header.colourType, 6);
    Magick({"icon.png", "-depth", "8", "rgba:icon.rgba"});
    const std::string rgba = ReadFile(Path("icon.rgba"));
    ASSERT_EQ(rgba.size(), static_cast<size_t>(c.size * c.size * 4));
    const int width = c.scale > 0 ? 40 * c.scale : c.size;
    int opaque = 0;
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        const char* p = rgba.data() + (y * c.size + x) * 4;
        const bool inside = x >= c.left && x < c.left + width && y >= c.top && y < c.top + c.height;
        // The edge is sharp in reductions as well: a pixel is either wholly opaque or wholly
        // transparent.
        ASSERT_EQ(static_cast<uint8_t>(p[3]), inside ? 255 : 0) << x << "," << y;
        opaque += inside;
        // Reduced sizes mix several cells in a pixel, so there is no single cell to compare with;
        // for those, the shape is checked here and the mixing below.
        if (inside && c.scale > 0) {
          const machine::Rgb& colour =
              machine::kPalette[picture[((y - c.top) / c.scale) * 40 + (x - c.left) / c.scale]];
          ASSERT_EQ(std::string(p, 3), std::string({static_cast<char>(colour.r), static_cast<char>(colour.g),
                                                    static_cast<char>(colour.b)}))
              << x << "," << y;
        }
      }
    }
    // Fails if the expected rectangle reached outside the square, which the loop over the square's
    // own pixels cannot notice.
    EXPECT_EQ(opaque, width * c.height);
  }
  // A reduction averages the cells a pixel covers: black and white columns
  // halved give mid grey.
  std::vector<uint8_t> stripes(iconfile::kByteCount);
  // A row has an even number of cells, so the colours line up as upright stripes, black in the
  // even columns and white in the odd.
  for (int i = 0; i < iconfile::kByteCount; ++i) stripes[i] = i % 2 == 0 ? 0 : 15;
  WriteFile(Path("STRIPES"), IconOf(stripes));
  // At 20 pixels wide each pixel covers two columns, one black and one white: the mean of 0 and
  // 255 is 127.5, which must come out as 0x80.
  ASSERT_EQ(Run({"--square=20", "STRIPES", "grey.png"}).status, 0);
  // One pixel well inside the picture, away from its edges.
  Magick({"grey.png", "-crop", "1x1+5+9", "-depth", "8", "rgba:grey.rgba"});
  EXPECT_EQ(ReadFile(Path("grey.rgba")), std::string("\x80\x80\x80\xFF"));
}

TEST_F(Convert, FailedWriteLeavesTheOldFile) {
  WriteFile(Path("ICON"), IconOf(TestPicture()));
  // Once for each direction: a PNG of 4000x3500 pixels, then an icon of 1,400 bytes. Both need
  // more than the 100 bytes allowed.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ICON", "--scale", "100", "out.png"}, std::vector<std::string>{"in.png", "out"}}) {
    if (args[0] == "in.png") {
      // Made without the limit, and before the entries are listed, so that it counts as there from
      // the start.
      ASSERT_EQ(Run({"ICON", "in.png"}).status, 0);
    }
    const std::string target = args.back();
    WriteFile(Path(target), "the old file");
    std::set<std::string> before = Entries();
    Result result = Run(args, 100);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "pixloom-convert: " + target + ": cannot write: File too large\n");
    // No partly written temporary file may be left beside the target.
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(ReadFile(Path(target)), "the old file");
  }
  // A directory fails as output and as input alike, each with its own wording.
  fs::create_directory(Path("dir.png"));
  Result result = Run({"ICON", "dir.png"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "pixloom-convert: dir.png: cannot write: Is a directory\n");
  result = Run({"dir.png", "OUT"});
  EXPECT_EQ(result.err, "pixloom-convert: dir.png: cannot read: Is a directory\n");
  EXPECT_FALSE(fs::exists(Path("OUT")));
}

// Mistakes in the command line give status 2 and a hint at --help, while files that cannot be
// converted give status 1.
TEST_F(Convert, UsageErrorsExitTwo) {
  WriteFile(Path("ICON"), IconOf(TestPicture()));
  WriteFile(Path("OTHER"), IconOf(TestPicture()));
  pixtest::WritePng(Path("in.png"), TestPicture(), 40, 35);
  // The numbers tried lie just outside the ranges, 0 and 101 for the scale and 0 and 4001 for the
  // square, and 2x shows that letters after a number are not passed over. a.png does not exist, so
  // it counts as a PNG by its ending.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "two file names are needed, an icon file and a PNG"},
      {{"ICON"}, "two file names are needed, an icon file and a PNG"},
      {{"ICON", "a.png", "b.png"}, "two file names are needed, an icon file and a PNG"},
      {{"--bogus", "ICON", "a.png"}, "unknown option --bogus"},
      {{"ICON", "a.png", "--scale"}, "--scale needs a number"},
      {{"--scale", "0", "ICON", "a.png"}, "--scale takes a whole number from 1 to 100, not '0'"},
      {{"--scale", "101", "ICON", "a.png"}, "--scale takes a whole number from 1 to 100, not '101'"},
      {{"--scale=2x", "ICON", "a.png"}, "--scale takes a whole number from 1 to 100, not '2x'"},
      {{"in.png", "a.png"}, "both in.png and a.png are PNG files"},
      {{"ICON", "OTHER"}, "neither ICON nor OTHER is a PNG file"},
      {{"--scale", "2", "in.png", "OUT"}, "--scale is for writing a PNG"},
      {{"--square", "0", "ICON", "a.png"}, "--square takes a whole number from 1 to 4000, not '0'"},
      {{"--square=4001", "ICON", "a.png"}, "--square takes a whole number from 1 to 4000, not '4001'"},
      {{"--square", "16", "in.png", "OUT"}, "--square is for writing a PNG"},
      {{"--square", "16", "--scale", "2", "ICON", "a.png"}, "--scale and --square cannot both be given"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    std::set<std::string> before = Entries();
    Result result = Run(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              std::string("pixloom-convert: ") + message + "\nTry 'pixloom-convert --help' for more information.\n");
    // A wrong command line must be refused before any output is begun.
    EXPECT_EQ(Entries(), before);
  }
  // OTHER was given in the output's place by one of the cases and must still be what it was.
  EXPECT_EQ(ReadFile(Path("OTHER")), IconOf(TestPicture()));
}

TEST_F(Convert, HelpAndVersion) {
  Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  // Only the start of the help is fixed, together with the option's name further on; the rest of
  // its wording is free to change.
  EXPECT_EQ(help.out.rfind("Usage: pixloom-convert [--scale N | --square SIZE] ICON OUT.png\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--scale N"), std::string::npos);
  EXPECT_EQ(help.err, "");
  Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "pixloom-convert " PIXLOOM_VERSION "\n");
  // An answer that cannot be written says why on standard error.
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    // The 0 puts no limit on file size. The failure comes from the device, and the program must
    // notice it and not end with status 0.
    Result full = Run({option}, 0, Output::kFull);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "pixloom-convert: write error: No space left on device\n");
    Result closed = Run({option}, 0, Output::kClosed);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "pixloom-convert: write error: Bad file descriptor\n");
  }
  // A name after -- may start with a dash.
  WriteFile(Path("-icon"), IconOf(TestPicture()));
  // Both names would otherwise be taken for options.
  EXPECT_EQ(Run({"--", "-icon", "-out.png"}).status, 0);
  EXPECT_TRUE(fs::exists(Path("-out.png")));
}

// The output name is followed where it leads: a device or a named pipe is
// written, not replaced; a link's target is replaced and the link kept; a
// replaced file keeps its mode and owner; a file with two names is written
// in place, so both still name it.
TEST_F(Convert, OutputIsWrittenWhereTheNameLeads) {
  const std::string icon = IconOf(TestPicture());
  pixtest::WritePng(Path("in.png"), TestPicture(), 40, 35);
  auto typeOf = [this](const std::string& name) {
    struct stat status {};
    // lstat looks at the name itself, so a link is seen as a link and not as what it leads to. A
    // name that is not there gives 0, which is no file type.
    return lstat(Path(name).c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
  };

  // On Linux these numbers are those of /dev/null and /dev/full. Making devices takes rights that
  // an ordinary user lacks, and without them this part is left out.
  const bool devices = mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                       mknod(Path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  if (devices) {
    Result result = Run({"in.png", "null"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Had the converter moved a new file over the name, a regular file would be here now.
    EXPECT_EQ(typeOf("null"), S_IFCHR);
    result = Run({"in.png", "full"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "pixloom-convert: full: cannot write: No space left on device\n");
    EXPECT_EQ(typeOf("full"), S_IFCHR);
  }

  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  // The reader is there first, so the writer never waits; the pipe holds it all.
  const int reader = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Result result = Run({"in.png", "pipe"});
  // More room than the 1,400 bytes of an icon, so bytes written in excess would show as a
  // difference.
  std::string piped(4096, '\0');
  // One read is enough, since the converter has ended and its bytes wait in the pipe. A failed
  // read gives -1, which becomes an empty string.
  piped.resize(static_cast<size_t>(std::max<ssize_t>(read(reader, piped.data(), piped.size()), 0)));
  close(reader);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(piped, icon);
  EXPECT_EQ(typeOf("pipe"), S_IFIFO);

  fs::create_directory(Path("sub"));
  WriteFile(Path("sub/real"), "the old file");
  // The link's target is relative to the link's own directory, and it leads into another one: the
  // new file must end up there.
  fs::create_symlink("sub/real", Path("link"));
  result = Run({"in.png", "link"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(typeOf("link"), S_IFLNK);
  EXPECT_EQ(ReadFile(Path("sub/real")), icon);

  // A link to nothing is not written through, as cp does not.
  fs::create_symlink("nowhere", Path("dangling"));
  result = Run({"in.png", "dangling"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "pixloom-convert: dangling: cannot write: a symbolic link to nothing\n");
  // The link stays as it was, and the list at the end shows that no file "nowhere" was made.
  EXPECT_EQ(typeOf("dangling"), S_IFLNK);

  WriteFile(Path("kept"), "the old file");
  // A mode that a newly made file would not get with the usual masks, so finding it afterwards
  // means that it was carried over.
  ASSERT_EQ(chmod(Path("kept").c_str(), 0604), 0);
  const bool root = geteuid() == 0;
  if (root) {
    // Giving a file to another owner takes root's rights, so the owner is checked for root alone.
    ASSERT_EQ(chown(Path("kept").c_str(), 65534, 65534), 0);
  }
  result = Run({"in.png", "kept"});
  EXPECT_EQ(result.status, 0) << result.err;
  struct stat kept {};
  ASSERT_EQ(stat(Path("kept").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(std::make_pair(kept.st_uid, kept.st_gid), std::make_pair(uid_t{65534}, gid_t{65534}));
  }
  EXPECT_EQ(ReadFile(Path("kept")), icon);

  // Longer than an icon, so writing in place must also cut the file to its new length.
  WriteFile(Path("one"), "the old file, longer than the new one" + std::string(2000, '.'));
  fs::create_hard_link(Path("one"), Path("two"));
  result = Run({"in.png", "one"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Read by the name that was not given: it shows the new bytes only if both names still belong to
  // one file.
  EXPECT_EQ(ReadFile(Path("two")), icon);

  // The full list, so that temporary files left by any of the runs above would show.
  std::set<std::string> expected = {"in.png", "pipe", "sub", "link", "dangling", "kept", "one", "two"};
  if (devices) expected.insert({"null", "full"});
  EXPECT_EQ(Entries(), expected);
}

// A file's access control list as getfacl gives it, without its name; ""
// where it cannot be read.
std::string AclOf(const std::string& path) {
  std::string out;
  // -c leaves out the comment lines with name and owner, and -p accepts a path from the root
  // without a remark.
  FILE* pipe = popen(("getfacl -c -p '" + path + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (const size_t got = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  // Output is trusted only when getfacl ended well; otherwise a partial list could be compared as
  // if it were whole.
  return pclose(pipe) == 0 ? out : "";
}

// A replaced output keeps the old file's access control list (a named user
// and its mask) and its extended attributes.
TEST_F(Convert, OutputKeepsAccessControlListsAndAttributes) {
  pixtest::WritePng(Path("in.png"), TestPicture(), 40, 35);
  WriteFile(Path("kept"), "the old file");
  ASSERT_EQ(chmod(Path("kept").c_str(), 0640), 0);
  // Both depend on the file system, and the first also on setfacl being installed, so a failure
  // here skips the test.
  if (std::system(("setfacl -m u:nobody:rw '" + Path("kept") + "' 2>/dev/null").c_str()) != 0 ||
      setxattr(Path("kept").c_str(), "user.origin", "drawn", 5, 0) != 0) {
    GTEST_SKIP() << "no access control lists or user attributes here";
  }
  const std::string acl = AclOf(Path("kept"));
  // Makes sure the list was really set and can be read; two empty answers would otherwise compare
  // as equal.
  ASSERT_NE(acl.find("user:nobody:rw-"), std::string::npos) << acl;
  struct stat old {};
  ASSERT_EQ(stat(Path("kept").c_str(), &old), 0);
  const Result result = Run({"in.png", "kept"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(Path("kept")), IconOf(TestPicture()));
  struct stat now {};
  ASSERT_EQ(stat(Path("kept").c_str(), &now), 0);
  // A new inode number shows that the file was replaced. Written in place it would have kept its
  // list and attributes without any work by the converter.
  EXPECT_NE(now.st_ino, old.st_ino);
  EXPECT_EQ(AclOf(Path("kept")), acl);
  char value[16] = {};
  // The value was stored as 5 bytes without an end mark; the zeroed buffer supplies one for the
  // comparison below.
  EXPECT_EQ(getxattr(Path("kept").c_str(), "user.origin", value, sizeof value), 5);
  EXPECT_STREQ(value, "drawn");
}

}  // namespace
