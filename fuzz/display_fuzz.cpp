// Drives the display services with arbitrary calls: the only thing that may
// come out is "Illegal function call", never a crash or a stray write.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/headless/headless_host.h"
#include "machine/display.h"
#include "machine/error.h"
#include "machine/run.h"

namespace {

// Hands out the input front to back. Once it runs dry, Byte gives 0, so a call cut short still
// gets all its arguments.
struct Reader {
  const uint8_t* data;
  size_t size;
  bool Empty() const { return size == 0; }
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // The cast brings in the sign: bytes 0xFF and 0xFF give -1, so negative coordinates and colours
  // are tried too.
  int Short() { return static_cast<int16_t>(Byte() | (Byte() << 8)); }
};

headless::HeadlessHost host;

void Step(Reader& in) {
  switch (in.Byte() % 9) {
    case 0: machine::SetScreenMode(in.Byte() % 2 == 0 ? 12 : in.Short()); break;
    case 1: machine::ResetTextWindow(); break;
    case 2: machine::SetColour(in.Short()); break;
    case 3: {
      // Read in a statement of its own: C++ leaves the order of evaluating arguments open, and the
      // same input must make the same call everywhere.
      const int row = in.Short();
      machine::PlaceCursor(row, in.Short());
      break;
    }
    case 4: {
      const int row = in.Short(), column = in.Short();
      machine::PlaceCursor(row, column, in.Short());
      break;
    }
    case 5: {
      machine::Text text(in.Byte() % 200, ' ');
      for (char& c : text) c = static_cast<char>(in.Byte());
      machine::PrintText(text);
      break;
    }
    case 6: {
      const int x1 = in.Short(), y1 = in.Short(), x2 = in.Short();
      machine::DrawLine(x1, y1, x2, in.Short());
      break;
    }
    case 7: {
      const int x = in.Short();
      machine::SetPixel(x, in.Short());
      break;
    }
    default: machine::SetScreenMode(0); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const machine::InstalledHost installed(&host);  // for the whole process
  machine::ResetMachine();
  machine::SetScreenMode(12);
  Reader in{data, size};
  // Ends for every input, since Step takes at least the byte that picks the call.
  while (!in.Empty()) {
    try {
      Step(in);
    } catch (const machine::Failure& failure) {
      // An illegal call is an accepted outcome and the next step carries on from there; another
      // failure number stops the fuzzer.
      if (failure.number != machine::kIllegalFunctionCall) std::abort();
    }
  }
  return 0;
}
