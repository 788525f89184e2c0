#include <chrono>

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

namespace presenter {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point lastPresent{};
Clock::time_point lastInput{};
bool pointerChanged = false;
bool closeRequested = false;
std::vector<InputEvent> arrived;

}  // namespace

void Flush() {
  Host* host = CurrentHost();
  if (host == nullptr || display::Mode() != 12) return;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  const bool changed = display::TakeChanged(x0, y0, x1, y1);
  if (!changed && !pointerChanged) return;
  pointerChanged = false;
  lastPresent = Clock::now();
  host->Present(display::Framebuffer(), changed, x0, y0, x1, y1,
                PointerSprite{mouse::Shown(), mouse::X(), mouse::Y()});
}

void Tick() {
  if (Clock::now() - lastPresent >= std::chrono::milliseconds(kFrameMs)) Flush();
}

void PointerChanged() { pointerChanged = true; }

namespace {

void TakeInput(int timeoutMs) {
  Host* host = CurrentHost();
  if (host == nullptr) return;
  arrived.clear();
  host->PollInput(arrived, timeoutMs);
  lastInput = Clock::now();
  for (const InputEvent& event : arrived) {
    switch (event.kind) {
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

}  // namespace

void PumpInput(int timeoutMs) {
  Flush();
  TakeInput(timeoutMs);
}

void KeepAlive() {
  const Clock::time_point now = Clock::now();
  constexpr auto kFrame = std::chrono::milliseconds(kFrameMs);
  if (now - lastPresent >= kFrame) Flush();  // presents only what changed
  if (now - lastInput >= kFrame) TakeInput(0);
}

bool CloseRequested() { return closeRequested; }

void Reset() {
  lastPresent = {};
  lastInput = {};
  pointerChanged = false;
  closeRequested = false;
  arrived.clear();
}

}  // namespace presenter
}  // namespace machine
