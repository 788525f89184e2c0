// The rest of a PNG after its signature, arbitrary bytes: the chunk walker
// reads only what is there, and the rows of any image it accepts expand and
// meet the picture rules without reading past them; never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/convert/picture_rules.h"
#include "tools/convert/png_chunks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // a memory file cannot be empty
  std::vector<uint8_t> bytes(data, data + size);
  std::FILE* file = fmemopen(bytes.data(), size, "rb");
  if (file == nullptr) return 0;
  convert::png::Header header;
  std::vector<uint8_t> stream;
  const std::string refused = convert::png::ReadChunks(file, convert::SizeProblem, header, stream);
  std::fclose(file);
  if (!refused.empty()) return 0;
  // Rows as a codec would give them, filled from the stream's own bytes.
  convert::png::Samples samples;
  samples.layout = convert::png::LayoutOf(header.colourType);
  samples.depth = header.depth;
  samples.rowBytes = convert::png::RowBytes(samples.layout, samples.depth, header.width);
  samples.data.resize(samples.rowBytes * header.height);
  for (size_t i = 0; i < samples.data.size(); ++i) samples.data[i] = stream[i % stream.size()];
  convert::rows::Decoded image;
  convert::png::Expand(header, std::move(samples), image);
  convert::Picture picture{};
  convert::PictureOfRows(image, picture);
  return 0;
}
