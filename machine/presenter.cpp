#include <chrono>
#include <thread>

#include "machine/display.h"
#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"

namespace machine {
namespace {

Host* installedHost = nullptr;

}  // namespace

void InstallHost(Host* host) { installedHost = host; }
Host* CurrentHost() { return installedHost; }

void Host::Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace presenter {
namespace {

Clock::time_point (*installedClock)() = nullptr;
Clock::time_point Now() { return installedClock != nullptr ? installedClock() : Clock::now(); }

constexpr auto kFrame = std::chrono::milliseconds(kFrameMs);

// Polls closer together than this are a stream of input, shown at the polls;
// the drawing between two of them (the pointer hidden over a cell being
// painted) is no place for a frame.
constexpr auto kPollGap = std::chrono::milliseconds(2);
constexpr int kTicksPerClockRead = 32;

Clock::time_point lastPresent{};
Clock::time_point lastPoll{};
Clock::time_point lastInput{};  // the host's input last taken in
int ticksSinceClock = 0;
bool pointerChanged = false;
// What came since the last present: pointer motion makes a stream that is
// shown once a frame; a button change or a keystroke is shown at once.
bool motionSincePresent = false;
bool actionSincePresent = false;
bool closeRequested = false;
std::vector<InputEvent> arrived;

}  // namespace

void Flush() {
  Host* host = CurrentHost();
  if (host == nullptr || display::Mode() != 12) return;
  const std::span<const Box> changed = display::Changed();
  if (changed.empty() && !pointerChanged) return;
  pointerChanged = false;
  motionSincePresent = false;
  actionSincePresent = false;
  lastPresent = Now();
  host->Present(display::Framebuffer(), changed, PointerSprite{mouse::Shown(), mouse::X(), mouse::Y()});
  display::ClearChanged();
}

bool Pending() { return pointerChanged || !display::Changed().empty(); }

void Tick() {
  if (!Pending()) return;
  // Reading the clock costs more than a drawing operation (in the page, a
  // call out to the browser): it is looked at every few dozen operations,
  // still far more often than once a frame.
  if (++ticksSinceClock < kTicksPerClockRead) return;
  ticksSinceClock = 0;
  const Clock::time_point now = Now();
  if (now - lastPresent >= kFrame && now - lastPoll >= kPollGap) Flush();
}

void Polled() {
  lastPoll = Now();
  if (Pending() && lastPoll - lastPresent >= kFrame) Flush();
}

void PointerChanged() { pointerChanged = true; }

void Acted() { actionSincePresent = true; }

void PumpInput(int timeoutMs, int wakeFd) {
  Host* host = CurrentHost();
  if (host == nullptr) return;
  int wait = timeoutMs;
  if (Pending() && display::Mode() == 12) {
    // Before a wait, what a press, a key or the program's own work changed
    // is shown now. A stream of motion is shown once a frame: the rest when
    // the frame is due, if nothing comes first. A look without waiting (in
    // the middle of work) shows only a frame that is due.
    const auto since = Now() - lastPresent;
    const bool waiting = timeoutMs != 0;
    if (since >= kFrame || (waiting && (actionSincePresent || !motionSincePresent))) {
      Flush();
    } else if (waiting) {
      const auto due = std::chrono::ceil<std::chrono::milliseconds>(kFrame - since);
      const int dueMs = static_cast<int>(due.count());
      if (wait == kWaitForever || wait > dueMs) wait = dueMs;
    }
  }
  arrived.clear();
  host->PollInput(arrived, wait, wakeFd);
  lastInput = Now();
  if (arrived.empty()) {
    Polled();  // the frame waited for is due now
  } else {
    lastPoll = Now();
  }
  for (const InputEvent& event : arrived) {
    switch (event.kind) {
      case InputEvent::Kind::kMotion:
        motionSincePresent = true;
        mouse::Enqueue(event);
        break;
      case InputEvent::Kind::kKey:
        // Keys from the window count only while the keyboard is the console.
        if (!keyboard::InputRedirected()) keyboard::PushKey(event.character, event.scanCode);
        break;
      case InputEvent::Kind::kClose:
        closeRequested = true;
        break;
      default:
        mouse::Enqueue(event);
        break;
    }
  }
}

void KeepAlive() {
  const Clock::time_point now = Now();
  if (now - lastInput >= kFrame) {
    PumpInput(0);  // shows a frame that is due, then looks for input without waiting
  } else if (Pending() && now - lastPresent >= kFrame) {
    Flush();
  }
}

void UseClock(Clock::time_point (*now)()) { installedClock = now; }

bool CloseRequested() { return closeRequested; }

void Pause(int ms) {
  if (Host* host = CurrentHost()) {
    host->Pause(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void Reset() {
  lastPresent = {};
  lastPoll = {};
  lastInput = {};
  ticksSinceClock = 0;
  pointerChanged = false;
  motionSincePresent = false;
  actionSincePresent = false;
  closeRequested = false;
  arrived.clear();
}

}  // namespace presenter
}  // namespace machine
