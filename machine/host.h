// The seam between the machine services and the host that stands in for the
// PC: a window that shows the framebuffer, pointer and key events, and a bell.
// Two hosts implement it: the SDL desktop window and the headless test host.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace machine {

inline constexpr int kWaitForever = -1;

struct InputEvent {
  enum class Kind : uint8_t {
    kMotion,      // x, y: the pointer's position in screen pixels (not clamped)
    kButtonDown,  // button: 1 left, 2 right, 4 middle
    kButtonUp,
    kKey,         // character, scanCode: as the keystroke buffer takes them
    kClose,       // the window's close button
    kTick,        // nothing happened (a poll that answers the current state)
  };
  Kind kind = Kind::kTick;
  int x = 0;
  int y = 0;
  int button = 0;
  uint8_t character = 0;
  uint8_t scanCode = 0;
};

// A rectangle of screen pixels, bounds included.
struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool operator==(const Box&) const = default;
};

struct PointerSprite {
  bool shown = false;
  int x = 0;  // hot spot, screen pixels
  int y = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Whether a display exists that can deliver pointer events.
  virtual bool PointerAvailable() = 0;
  // Opens the 640 x 480 window; false when it cannot be opened.
  virtual bool OpenWindow() = 0;
  virtual void CloseWindow() = 0;

  // Shows the framebuffer (640 x 480 colour indices). changed lists the
  // rectangles that differ from the last presented frame; it is empty when
  // only the pointer may have moved.
  virtual void Present(const uint8_t* framebuffer, std::span<const Box> changed, const PointerSprite& pointer) = 0;

  // Appends the input that has arrived. When none has, waits for some: up
  // to timeoutMs (0: do not wait; kWaitForever: until it comes), and also
  // ends the wait when wakeFd (unless -1) has something to read. The host
  // may end a wait early with nothing; the caller then answers as before.
  virtual void PollInput(std::vector<InputEvent>& out, int timeoutMs, int wakeFd = -1) = 0;

  virtual void Beep() = 0;

  // Waits ms milliseconds without taking input (the pause before a prompt).
  // A host whose waits must give way to others (the page's) has its own.
  virtual void Pause(int ms);
};

// The host in use; none is installed at first.
void InstallHost(Host* host);
Host* CurrentHost();

// Presenting: drawing marks the framebuffer changed; the changes are shown
// at most once a frame interval, and only where the screen is whole: when
// input is polled and between display operations (a colour change, a cursor
// placement), never inside one. Before input is waited for, what is left
// is shown.
namespace presenter {

inline constexpr int kFrameMs = 16;

// Shows what changed (and the pointer) now, if anything did.
void Flush();
// Flushes when something changed and a frame interval has passed since the
// last present, unless input is being polled for: then the polls show it.
// Called between operations, where the screen is whole.
void Tick();
// A poll answered from input already taken in (or a key asked for): flushes
// when something changed and a frame interval has passed.
void Polled();
// Whether something waits to be shown.
bool Pending();
// The pointer's shown state or position changed.
void PointerChanged();
// A button change or a keystroke was taken: what it changes is shown at the
// next poll, not held back to the frame.
void Acted();
// Shows what changed when a frame is due, and before a wait also what
// did not come of a stream of pointer motion. Then takes the host's input
// into the pointer queue and the keystroke buffer: when none has arrived,
// waits for some up to timeoutMs (0: not at all; kWaitForever: until it
// comes, or until wakeFd has something to read); a frame held back ends the
// wait when it is due, and is shown.
void PumpInput(int timeoutMs, int wakeFd = -1);
// Between the steps of long work that polls nothing (a file transfer, a wait
// on a device): at most once a frame interval, shows what changed and takes
// in the host's input without waiting. Costs a clock read otherwise.
void KeepAlive();
// Whether the window's close button was pressed.
bool CloseRequested();
// Waits ms milliseconds through the host, taking no input.
void Pause(int ms);

void Reset();

// The clock frames are paced by. Tests install their own to step time
// themselves; nullptr puts the steady clock back.
using Clock = std::chrono::steady_clock;
void UseClock(Clock::time_point (*now)());

}  // namespace presenter
}  // namespace machine
