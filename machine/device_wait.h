// Waiting on a pipe or a device without blocking the program: the wait goes
// in slices of a frame interval, and between them the window is shown and
// its input taken in.
#pragma once

#include <chrono>

#include "machine/clock.h"

namespace machine::devicewait {

using Clock = clock::Clock;

// A pipe or a device in which nothing moves for this long has timed out.
inline constexpr auto kStillLimit = std::chrono::seconds(5);

enum class Waited {
  kReadable,  // file 1 has bytes to read
  kWritable,  // file 1 takes bytes
  kSlice,     // nothing to wait on: one frame slice passes
};

// Waits until what is waited for comes (for kSlice, one slice), keeping the
// window shown and answered a frame at a time. False once nothing has
// moved since `since` (on the machine's clock) for kStillLimit.
bool WaitReady(Waited waited, Clock::time_point since);

}  // namespace machine::devicewait
