// The input pump: the host's events into the pointer queue, the keystroke
// buffer and the close request, with the frames due shown around each poll.
#include <vector>

#include "machine/clock.h"
#include "machine/frame_pacing.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/presenter.h"
#include "machine/run.h"

namespace machine::presenter {
namespace {

clock::Clock::time_point lastInput{};  // the host's input last taken in
bool closeRequested = false;
std::vector<InputEvent> arrived;

}  // namespace

void PumpInput(int timeoutMs, const WakeOn& wake) {
  Host* host = CurrentHost();
  if (host == nullptr) return;
  const int wait = BeforePolling(timeoutMs);
  arrived.clear();
  host->PollInput(arrived, wait, wake);
  lastInput = clock::Now();
  AfterPolling(!arrived.empty());
  for (const InputEvent& event : arrived) {
    switch (event.kind) {
      case InputEvent::Kind::kMotion:
        MotionCame();
        mouse::Enqueue(event);
        break;
      case InputEvent::Kind::kKey:
        // Keys from the window count only while the keyboard is the console.
        if (!keyboard::InputRedirected()) keyboard::PushKey(event.character, event.scanCode);
        break;
      case InputEvent::Kind::kClose: closeRequested = true; break;
      case InputEvent::Kind::kDisplayLost:
        // Nothing that came with it can be answered any more.
        DisplayLost(host->DisplayName());
      default: mouse::Enqueue(event); break;
    }
  }
}

void KeepAlive() {
  const auto now = clock::Now();
  if (now - lastInput >= FramePacer::kFrame) {
    PumpInput(0);  // shows a frame that is due, then looks for input without waiting
  } else {
    FlushIfDue(now);
  }
}

bool CloseRequested() { return closeRequested; }

void ResetInput() {
  lastInput = {};
  closeRequested = false;
  arrived.clear();
}

}  // namespace machine::presenter
