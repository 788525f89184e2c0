#include "machine/mouse.h"

#include <algorithm>
#include <array>
#include <deque>

#include "machine/host.h"

namespace machine {
namespace {

struct Driver {
  bool shown = false;
  int x = 320, y = 240;
  int minX = 0, maxX = 639, minY = 0, maxY = 479;
  int buttons = 0;
};

Driver driver;
std::deque<InputEvent> queue;
std::array<long, 11> calls{};
// The window's close button answers as a press in the middle of the QUIT item.
constexpr int kCloseX = 40;
constexpr int kCloseY = 104;

void Clamp() {
  driver.x = std::clamp(driver.x, driver.minX, driver.maxX);
  driver.y = std::clamp(driver.y, driver.minY, driver.maxY);
}

void Apply(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::kMotion:
      driver.x = event.x;
      driver.y = event.y;
      Clamp();
      if (driver.shown) presenter::PointerChanged();
      break;
    case InputEvent::Kind::kButtonDown:
      driver.buttons |= event.button;
      presenter::Acted();
      break;
    case InputEvent::Kind::kButtonUp:
      driver.buttons &= ~event.button;
      presenter::Acted();
      break;
    default:
      break;
  }
}

void SetRange(int a, int b, int& low, int& high) {
  low = std::min(a, b);
  high = std::max(a, b);
  Clamp();
}

}  // namespace

void CallMouse(int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx) {
  Host* host = CurrentHost();
  const auto function = static_cast<uint16_t>(ax);
  // Without a driver the interrupt hands every register back unchanged.
  if (host == nullptr || !host->PointerAvailable()) return;
  if (function < calls.size()) ++calls[function];
  switch (function) {
    case 0: {  // reset and status; buttons held down stay down
      const int buttons = driver.buttons;
      if (driver.shown) presenter::PointerChanged();
      driver = Driver{};
      driver.buttons = buttons;
      ax = -1;
      bx = 3;
      break;
    }
    case 1:
      if (!driver.shown) presenter::PointerChanged();
      driver.shown = true;
      break;
    case 3:
      // With nothing queued the poll waits for input. A held button is
      // answered again once a frame, as the loop acts on every poll; a state
      // with no button down is answered when something happens.
      if (queue.empty() && !presenter::CloseRequested())
        presenter::PumpInput(driver.buttons != 0 ? presenter::kFrameMs : kWaitForever);
      if (presenter::CloseRequested()) {
        // The window's close button is a press on the QUIT item.
        driver.x = kCloseX;
        driver.y = kCloseY;
        driver.buttons = 1;
      } else if (!queue.empty()) {
        Apply(queue.front());
        queue.pop_front();
        presenter::Polled();
      }
      bx = static_cast<int16_t>(driver.buttons);
      cx = static_cast<int16_t>(driver.x);
      dx = static_cast<int16_t>(driver.y);
      break;
    case 4:
      driver.x = cx;
      driver.y = dx;
      Clamp();
      if (driver.shown) presenter::PointerChanged();
      break;
    case 7:
      SetRange(cx, dx, driver.minX, driver.maxX);
      break;
    case 8:
      SetRange(cx, dx, driver.minY, driver.maxY);
      break;
    default:  // 10 (text pointer) has no effect on the graphics screen
      break;
  }
}

namespace mouse {

bool Shown() { return driver.shown; }
int X() { return driver.x; }
int Y() { return driver.y; }
int Buttons() { return driver.buttons; }
long CallCount(int function) {
  return function >= 0 && static_cast<size_t>(function) < calls.size() ? calls[static_cast<size_t>(function)] : 0;
}
void Enqueue(const InputEvent& event) { queue.push_back(event); }
size_t QueuedEvents() { return queue.size(); }

void Reset() {
  driver = Driver{};
  queue.clear();
  calls.fill(0);
}

}  // namespace mouse
}  // namespace machine
