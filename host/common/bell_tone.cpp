#include "host/common/bell_tone.h"

#include <cstddef>

namespace hostcommon {
namespace {

constexpr int kBellHz = 900;
constexpr int kBellMs = 150;
constexpr int16_t kBellLevel = 6000;

}  // namespace

std::vector<int16_t> BellTone() {
  const int samples = kBellRate * kBellMs / 1000;
  std::vector<int16_t> tone(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    // Two half periods for each cycle: the sign follows which half i is in.
    const int half = (i * kBellHz * 2) / kBellRate;
    tone[static_cast<size_t>(i)] = (half % 2 == 0) ? kBellLevel : static_cast<int16_t>(-kBellLevel);
  }
  return tone;
}

}  // namespace hostcommon
