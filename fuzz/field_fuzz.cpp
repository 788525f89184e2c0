// Types arbitrary keystrokes into the file-name field, at the prompt's place
// and at arbitrary places and widths: only "Illegal function call" may come
// out, and a field that returns gives its whole width or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "editor/editor.h"
#include "host/headless/headless_host.h"
#include "machine/display.h"
#include "machine/error.h"
#include "machine/run.h"

namespace {

headless::HeadlessHost host;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const machine::InstalledHost installed(&host);  // for the whole process
  machine::ResetMachine();
  machine::SetScreenMode(12);
  int row = 29, column = 31, width = 45;
  size_t at = 1;
  if (data[0] & 1) {  // the rest of the first bytes place the field
    if (size < 4) return 0;
    row = static_cast<int8_t>(data[1]);
    column = static_cast<int8_t>(data[2]);
    width = static_cast<int8_t>(data[3]);
    at = 4;
  }
  host.script.clear();
  // Keys as (character, scan code) pairs; a character of 0 needs a scan code.
  while (at < size) {
    const uint8_t character = data[at++];
    const uint8_t scan = character == 0 && at < size ? data[at++] : 0;
    host.Key(character, scan);
  }
  try {
    const machine::Text text = editor::EditField(row, column, width);
    if (!text.empty() && static_cast<int>(text.size()) != width) std::abort();
  } catch (const machine::Failure& failure) {
    if (failure.number != machine::kIllegalFunctionCall) std::abort();
  } catch (const machine::RunEnded&) {
    // the keys ran out before the edit ended
  }
  return 0;
}
