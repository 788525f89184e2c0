// The seam between the machine services and the host that stands in for the
// PC: a window that shows the framebuffer, pointer and key events, and a bell.
// The hosts in host/ implement it. When frames are shown, and how input
// reaches the pointer and keyboard queues, is the presenter's (presenter.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace machine {

inline constexpr int kWaitForever = -1;
// A frame interval: the framebuffer is shown at most once one, and a host
// that watches a descriptor for the machine looks at it at least once one.
inline constexpr int kFrameMs = 16;

struct InputEvent {
  enum class Kind : uint8_t {
    kMotion,      // x, y: the pointer's position in screen pixels (not clamped)
    kButtonDown,  // button: 1 left, 2 right, 4 middle
    kButtonUp,
    kKey,          // character, scanCode: as the keystroke buffer takes them
    kClose,        // the window's close button
    kDisplayLost,  // the connection to the display has gone (DisplayName says which)
    kTick,         // nothing happened (a poll that answers the current state)
  };
  Kind kind = Kind::kTick;
  int x = 0;
  int y = 0;
  int button = 0;
  uint8_t character = 0;
  uint8_t scanCode = 0;

  // A keystroke as the keystroke buffer takes it: a character code, or 0
  // and the PC scan code.
  static InputEvent Key(uint8_t character, uint8_t scanCode) {
    InputEvent key;
    key.kind = Kind::kKey;
    key.character = character;
    key.scanCode = scanCode;
    return key;
  }
};

// A rectangle of screen pixels, bounds included.
struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool operator==(const Box&) const = default;
};

// What a wait for input also ends on, as the machine names it in the
// system's own terms: a descriptor that becomes readable (POSIX), or an
// object that becomes signalled (a Windows handle). Neither: nothing more.
struct WakeOn {
  int fd = -1;
  void* handle = nullptr;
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
  // ends the wait when what wake names is ready. The host may end a wait
  // early with nothing; the caller then answers as before.
  virtual void PollInput(std::vector<InputEvent>& out, int timeoutMs, const WakeOn& wake) = 0;

  virtual void Beep() = 0;

  // Names the display the window is on, for the line that says it was lost
  // (":0 (X11)").
  virtual std::string DisplayName() const = 0;

  // Waits ms milliseconds without taking input (the pause before a prompt).
  // A host whose waits must give way to others (the page's) has its own.
  virtual void Pause(int ms);
};

// The host the machine uses while this lives: the entry's, or a test's.
// The one in use before comes back when it ends; none is in use at first.
class InstalledHost {
 public:
  explicit InstalledHost(Host* host);
  ~InstalledHost();
  InstalledHost(const InstalledHost&) = delete;
  InstalledHost& operator=(const InstalledHost&) = delete;

 private:
  Host* before_;
};

// The host in use, or null.
Host* CurrentHost();

}  // namespace machine
