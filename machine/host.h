// The seam between the machine services and the host that stands in for the
// PC: a window that shows the framebuffer, pointer and key events, and a bell.
// Two hosts implement it: the SDL desktop window and the headless test host.
#pragma once

#include <cstdint>
#include <vector>

namespace machine {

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

  // Shows the framebuffer (640 x 480 colour indices). changed is the
  // rectangle (inclusive) that differs from the last presented frame, or
  // hasChange is false when only the pointer may have moved.
  virtual void Present(const uint8_t* framebuffer, bool hasChange, int x0, int y0, int x1, int y1,
                       const PointerSprite& pointer) = 0;

  // Appends the input that has arrived. When none has, waits up to
  // timeoutMs for some (0: do not wait).
  virtual void PollInput(std::vector<InputEvent>& out, int timeoutMs) = 0;

  virtual void Beep() = 0;
};

// The host in use; none is installed at first.
void InstallHost(Host* host);
Host* CurrentHost();

// Presenting: drawing marks the framebuffer changed; the changes are shown
// when input is polled, and during long work at least once a frame interval.
namespace presenter {

inline constexpr int kFrameMs = 16;

// Shows what changed (and the pointer) now, if anything did.
void Flush();
// Flushes when a frame interval has passed since the last present. Drawing
// calls it only every few hundred operations: reading the clock on every
// call would cost more than the drawing.
void Tick();
// The pointer's shown state or position changed.
void PointerChanged();
// Takes the host's input into the pointer queue and the keystroke buffer,
// after presenting; waits up to timeoutMs when nothing has arrived.
void PumpInput(int timeoutMs);
// Between the steps of long work that polls nothing (a file transfer, a wait
// on a device): at most once a frame interval, shows what changed and takes
// in the host's input without waiting. Costs one clock read otherwise.
void KeepAlive();
// Whether the window's close button was pressed.
bool CloseRequested();

void Reset();

}  // namespace presenter
}  // namespace machine
