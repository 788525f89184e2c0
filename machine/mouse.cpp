#include "machine/mouse.h"

#include <algorithm>
#include <array>
#include <deque>

#include "machine/host.h"
#include "machine/presenter.h"

namespace machine {
namespace {

struct Driver {
  bool shown = false;
  int x = 320, y = 240;
  int minX = 0, maxX = 639, minY = 0, maxY = 479;
  int buttons = 0;
};

// A change of position and buttons. One made while the pointer is shown is
// one host event; while it is hidden, every change since the queue was last
// given one is folded into a single entry, so only the state is kept.
struct Change {
  bool moves = false;
  int x = 0, y = 0;
  int down = 0;  // buttons pressed, and released, by the change (disjoint)
  int up = 0;
  bool folded = false;  // made while the pointer was hidden
};

Driver driver;
std::deque<Change> queue;
std::array<long, 11> calls{};
// Where the window's close button presses, once the program has said.
struct CloseClick {
  bool set = false;
  int x = 0, y = 0;
};
CloseClick closeClick;

bool Closing() { return closeClick.set && presenter::CloseRequested(); }

void Clamp() {
  driver.x = std::clamp(driver.x, driver.minX, driver.maxX);
  driver.y = std::clamp(driver.y, driver.minY, driver.maxY);
}

void Fold(Change& change, const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::kMotion:
      change.moves = true;
      change.x = event.x;
      change.y = event.y;
      break;
    case InputEvent::Kind::kButtonDown:
      change.down |= event.button;
      change.up &= ~event.button;
      break;
    case InputEvent::Kind::kButtonUp:
      change.up |= event.button;
      change.down &= ~event.button;
      break;
    default: break;
  }
}

void Apply(const Change& change) {
  if (change.moves) {
    driver.x = change.x;
    driver.y = change.y;
    Clamp();
    if (driver.shown) presenter::PointerChanged();
  }
  const int buttons = (driver.buttons & ~change.up) | change.down;
  if (buttons != driver.buttons) presenter::Acted();
  driver.buttons = buttons;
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
      if (queue.empty() && !Closing()) presenter::PumpInput(driver.buttons != 0 ? presenter::kFrameMs : kWaitForever);
      if (Closing()) {
        driver.x = closeClick.x;
        driver.y = closeClick.y;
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
      // The set position outranks what was folded while the pointer was
      // hidden (a move made at a prompt, behind the release of the click
      // that opened it): those changes keep their buttons, but none moves
      // the pointer away from here. A move queued while the pointer was
      // shown is a position the program has yet to see (the rest of a drag
      // that came in one go): it keeps its poll, and its cell.
      for (Change& change : queue) {
        if (change.folded) change.moves = false;
      }
      driver.x = cx;
      driver.y = dx;
      Clamp();
      if (driver.shown) presenter::PointerChanged();
      break;
    case 7: SetRange(cx, dx, driver.minX, driver.maxX); break;
    case 8: SetRange(cx, dx, driver.minY, driver.maxY); break;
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
void Enqueue(const InputEvent& event) {
  if (driver.shown) {
    Change change;
    Fold(change, event);
    queue.push_back(change);
    return;
  }
  // Hidden: clicks made now are not acted on later. With nothing queued the
  // state changes at once; behind changes made while shown, this one waits
  // as a single entry, so those still reach their polls first.
  if (event.kind == InputEvent::Kind::kTick) return;
  if (queue.empty()) {
    Change change;
    Fold(change, event);
    Apply(change);
    return;
  }
  if (!queue.back().folded) {
    queue.emplace_back();
    queue.back().folded = true;
  }
  Fold(queue.back(), event);
}
size_t QueuedEvents() { return queue.size(); }
void SetCloseClick(int x, int y) { closeClick = {true, x, y}; }

void Reset() {
  driver = Driver{};
  queue.clear();
  calls.fill(0);
}

}  // namespace mouse
}  // namespace machine
