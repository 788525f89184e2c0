/*
 * Sleeps the thread until input, the machine's handle or the time limit ends the wait. Each round
 * dispatches queued messages first, as that is what can fill pending, then tests the exits, then
 * blocks. A tone's end only starts another round.
 */
#include "host/win32/win32_wait.h"

#include <array>

namespace win32host {
namespace {

// What the machine's wake names, and whether it is signalled now.
struct Watch {
  HANDLE waitable = nullptr;
  bool ready = false;
};

Watch WatchOf(const machine::WakeOn& wake) {
  Watch watch;
  watch.waitable = static_cast<HANDLE>(wake.handle);
  watch.ready = watch.waitable != nullptr && WaitForSingleObject(watch.waitable, 0) == WAIT_OBJECT_0;
  return watch;
}

}  // namespace

void MessageWait::Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  lastPump_ = Clock::now();
}

void MessageWait::Wait(const std::vector<machine::InputEvent>& pending, int timeoutMs, const machine::WakeOn& wake,
                       Bell& bell) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    Pump();
    if (!pending.empty()) break;
    const Watch watch = WatchOf(wake);
    if (watch.ready || timeoutMs == 0) break;
    DWORD wait = INFINITE;
    if (timeoutMs > 0) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (spent >= timeoutMs) break;
      // Time spent in earlier rounds comes off: of 100 ms with 30 spent, 70 remain.
      wait = static_cast<DWORD>(timeoutMs - spent);
    }
    std::array<HANDLE, 2> handles{};
    DWORD count = 0;
    const HANDLE tone = bell.Event();
    if (tone != nullptr) handles[count++] = tone;
    if (watch.waitable != nullptr) handles[count++] = watch.waitable;
    const DWORD woke = MsgWaitForMultipleObjectsEx(count, handles.data(), wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // The tone, when there is one, has index 0; without it that index is the machine's handle,
    // hence the null test.
    if (tone != nullptr && woke == WAIT_OBJECT_0) bell.Finished();
  }
}

}  // namespace win32host
