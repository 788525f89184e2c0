// Turns a PSF1 console font (gzip-compressed or plain) into a C++ table of
// 256 glyphs of 8 x 16 pixels, one byte a pixel row, most significant bit left.
#include <zlib.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf2table FONT.psf[.gz] OUT.inc\n");
    return 2;
  }
  gzFile in = gzopen(argv[1], "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "psf2table: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> data;
  unsigned char chunk[4096];
  int got = 0;
  while ((got = gzread(in, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + got);
  gzclose(in);

  // PSF1 header: magic 0x36 0x04, mode, bytes per glyph.
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04 || data[3] != 16 || data.size() < 4 + 256 * 16) {
    std::fprintf(stderr, "psf2table: %s is not an 8x16 PSF1 font with 256 glyphs\n", argv[1]);
    return 1;
  }
  FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "psf2table: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(out, "// Generated at build time from %s; do not edit.\n", argv[1]);
  for (int glyph = 0; glyph < 256; ++glyph) {
    for (int row = 0; row < 16; ++row) std::fprintf(out, "0x%02x,", data[4 + glyph * 16 + row]);
    std::fprintf(out, "\n");
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
