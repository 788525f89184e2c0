// SDL's events as the machine's input: pointer positions in screen pixels
// (the window position in device pixels, less the letterbox, divided by the
// scale, rounded down), buttons 1, 2
// and 4, keystrokes, the close button; whether the desktop pointer is over
// the window; and what a window event asks of the presenter.
//
// When the window loses the focus, every button it has reported down is
// released: the window may not see the release. When the pointer leaves,
// or comes back, the buttons follow the real pointer where the display can
// tell (X11); where it cannot (Wayland, whose compositor sends a leave
// during a press only when it has taken the pointer away), a leave releases
// them too.
#pragma once

#include <SDL.h>

#include <climits>
#include <vector>

#include "host/common/scale.h"
#include "host/sdl/sdl_keymap.h"
#include "host/sdl/x11_link.h"
#include "machine/host.h"

namespace sdlhost {

// What the window's own events ask for.
struct WindowNews {
  bool resized = false;  // drawn whole again
  bool exposed = false;  // shown again as it is
};

class EventTranslator {
 public:
  // A window opened (x11: its X11 connection, if it has one): its
  // geometry, no position reported yet, the pointer not over it until the
  // display says so. Buttons reported down stay down, as in the driver.
  void Reset(SDL_Window* window, const X11Link& x11);
  void Translate(const SDL_Event& event, std::vector<machine::InputEvent>& out, WindowNews& news);
  // Whether the desktop pointer is over the window.
  bool PointerOver() const { return over_; }
  // Device pixels to a unit of SDL's window positions (on Wayland the
  // output's scale; 1 elsewhere): the screen is fitted to the window's
  // device pixels, as the presenter draws it.
  void SetScale(int scale);

 private:
  enum class Why : uint8_t { kFocusLost, kLeft, kCameBack };
  void ReportPosition(int windowX, int windowY, std::vector<machine::InputEvent>& out);
  void Button(const SDL_Event& event, std::vector<machine::InputEvent>& out);
  void FollowRealButtons(Why why, std::vector<machine::InputEvent>& out);
  void Refit();
  // The screen pixel under a window position.
  int ScreenX(int windowX) const;
  int ScreenY(int windowY) const;

  int width_ = 0;  // the window's size as the events last told it
  int height_ = 0;
  int scale_ = 1;
  hostcommon::Geometry geometry_;  // of the screen in the window's device pixels
  int lastX_ = INT_MIN;            // the pointer position last reported
  int lastY_ = INT_MIN;
  KeyTranslator keys_;
  int held_ = 0;         // the buttons reported down (1, 2, 4)
  int releaseSent_ = 0;  // the buttons whose release SDL has been sent
  bool over_ = false;  // the desktop pointer is over the window
  X11Link x11_;
};

}  // namespace sdlhost
