#include "machine/device_wait.h"

#include <algorithm>

#include "machine/host.h"
#include "machine/platform_files.h"

namespace machine::devicewait {

Clock::time_point Now() { return Clock::now(); }

bool WaitReady(Waited waited, Clock::time_point since) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(since + kStillLimit - Now()).count();
    if (left <= 0) return false;
    const int slice = static_cast<int>(std::min<long long>(left, presenter::kFrameMs));
    if (waited == Waited::kSlice) {
      platform::Sleep(slice);
    } else if (platform::WaitReady(waited == Waited::kReadable, slice)) {
      return true;  // ready, or hung up: the transfer itself tells which
    }
    presenter::KeepAlive();
    if (waited == Waited::kSlice) return true;
  }
}

}  // namespace machine::devicewait
