/*
 * Waits for a pipe or device in slices of at most one frame, keeping the window alive after each
 * slice that brings nothing.
 */
#include "machine/device_wait.h"

#include <algorithm>

#include "machine/clock.h"
#include "machine/host.h"
#include "machine/platform_files.h"
#include "machine/presenter.h"

namespace machine::devicewait {

bool WaitReady(Waited waited, Clock::time_point since) {
  for (;;) {
    // Rounded up, so 0.4 ms left still gets a 1 ms slice.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(since + kStillLimit - clock::Now()).count();
    if (left <= 0) return false;
    const int slice = static_cast<int>(std::min<long long>(left, presenter::kFrameMs));
    const int hostMs = clock::HostWaitMs(slice);
    if (waited == Waited::kSlice) {
      platform::Sleep(hostMs);
    } else if (platform::WaitReady(waited == Waited::kReadable, hostMs)) {
      return true;  // ready, or hung up: the transfer itself tells which
    }
    // When hostMs is 0 under a test's clock, this lets the slice's time pass.
    clock::Passed(slice);
    presenter::KeepAlive();
    if (waited == Waited::kSlice) return true;
  }
}

}  // namespace machine::devicewait
