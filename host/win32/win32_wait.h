// Waiting for input on Windows without spinning: the thread's messages, the
// end of a tone, and the handle the machine names (Windows waits on
// handles, so only its handle counts: the machine names no descriptor
// here), all in one MsgWaitForMultipleObjectsEx.
#pragma once

#include <windows.h>

#include <chrono>
#include <vector>

#include "host/win32/win32_bell.h"
#include "machine/host.h"

namespace win32host {

class MessageWait {
 public:
  using Clock = std::chrono::steady_clock;

  // Hands the thread's messages to the window procedure.
  void Pump();
  Clock::time_point LastPump() const { return lastPump_; }

  // Pumps, and waits up to timeoutMs (kWaitForever: no limit) until the
  // window procedure has put input in pending or wake's handle is
  // signalled; a tone that ends on the way closes the bell's device.
  void Wait(const std::vector<machine::InputEvent>& pending, int timeoutMs, const machine::WakeOn& wake, Bell& bell);

 private:
  Clock::time_point lastPump_{};
};

}  // namespace win32host
