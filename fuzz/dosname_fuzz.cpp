// Arbitrary typed names through the DOS name rules: a name either fails with
// one of the file errors, names a device, or gives a path whose every entry
// is a plain 8.3 name inside drive C: (no separator, no "." or "..").
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "machine/dosname.h"
#include "machine/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string typed(reinterpret_cast<const char*>(data), size);
  const machine::dosname::DosPath path = machine::dosname::ParseName(typed);
  if (path.error != 0) {
    if (path.error != machine::kBadFileName && path.error != machine::kBadFileNameOrNumber &&
        path.error != machine::kDeviceUnavailable && path.error != machine::kBadFileMode) {
      std::abort();
    }
    return 0;
  }
  if (path.device != machine::dosname::Device::kNone) return 0;
  if (path.entries.size() != path.components.size()) std::abort();
  for (const std::string& entry : path.entries) {
    if (entry.empty() || entry == "." || entry == ".." || entry.find_first_of("/\\:") != std::string::npos ||
        entry.find('\0') != std::string::npos) {
      std::abort();
    }
    const size_t dot = entry.find('.');
    const size_t name = dot == std::string::npos ? entry.size() : dot;
    if (name > 8 || (dot != std::string::npos && entry.size() - dot - 1 > 3)) std::abort();
  }
  return 0;
}
