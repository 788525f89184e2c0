/*
 * Reads the steady clock unless Use has installed a replacement, and turns host waits into calls
 * of the installed pass.
 */
#include "machine/clock.h"

namespace machine::clock {
namespace {

Clock::time_point (*installedNow)() = nullptr;
void (*installedPass)(int ms) = nullptr;

}  // namespace

Clock::time_point Now() { return installedNow != nullptr ? installedNow() : Clock::now(); }

void Use(Clock::time_point (*now)(), void (*pass)(int ms)) {
  installedNow = now;
  // Without now, pass is dropped too, so waits stay real.
  installedPass = now != nullptr ? pass : nullptr;
}

int HostWaitMs(int ms) { return installedPass != nullptr ? 0 : ms; }

void Passed(int ms) {
  if (installedPass != nullptr) installedPass(ms);
}

}  // namespace machine::clock
