// The bell's tone, for every host that plays it: a square wave of 900 Hz for
// 150 ms, 16-bit mono samples at kBellRate.
#pragma once

#include <cstdint>
#include <vector>

namespace hostcommon {

inline constexpr int kBellRate = 22050;

std::vector<int16_t> BellTone();

}  // namespace hostcommon
