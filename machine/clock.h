// The machine's clock: frames are paced by it and the device timeout is
// counted on it. Tests install their own to step time themselves.
#pragma once

#include <chrono>

namespace machine::clock {

using Clock = std::chrono::steady_clock;

Clock::time_point Now();

// Installs a test's clock; nullptr puts the steady clock back. With pass
// given, the machine's own waits (a slice of a wait on a device, the pause
// before a prompt) do not wait on the host: they only look, and pass lets
// their time go by on the test's clock instead.
void Use(Clock::time_point (*now)(), void (*pass)(int ms) = nullptr);

// How long the host really waits for a wait of the machine's own of ms.
int HostWaitMs(int ms);
// A wait of the machine's own of ms ended with nothing come.
void Passed(int ms);

}  // namespace machine::clock
