#include "machine/frame_pacing.h"

namespace machine {

void FramePacer::Presented(TimePoint now) {
  lastPresent_ = now;
  motion_ = false;
  action_ = false;
}

FramePacer::BeforePoll FramePacer::BeforePolling(TimePoint now, int timeoutMs) const {
  // Before a wait, what a press, a key or the program's own work changed is
  // shown now. A stream of motion is shown once a frame: the rest when the
  // frame is due, if nothing comes first.
  const auto since = now - lastPresent_;
  const bool waiting = timeoutMs != 0;
  if (since >= kFrame || (waiting && (action_ || !motion_))) return {true, timeoutMs};
  if (!waiting) return {false, 0};
  const int dueMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(kFrame - since).count());
  return {false, timeoutMs == kWaitForever || timeoutMs > dueMs ? dueMs : timeoutMs};
}

}  // namespace machine
