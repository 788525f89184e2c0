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

using Clock = std::chrono::steady_clock;

Clock::time_point lastPresent{};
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

void PumpInput(int timeoutMs) {
  Flush();
  Host* host = CurrentHost();
  if (host == nullptr) return;
  arrived.clear();
  host->PollInput(arrived, timeoutMs);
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
  pointerChanged = false;
  closeRequested = false;
  arrived.clear();
}

}  // namespace presenter
}  // namespace machine
