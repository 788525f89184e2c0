// SDL's events as the machine's input: pointer positions in screen pixels
// (the window position in device pixels, less the letterbox, divided by the
// scale, rounded down), buttons 1, 2 and 4, keystrokes, the close button;
// whether the desktop pointer is over the window; and what a window event
// asks of the presenter.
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
#include <cstdint>
#include <vector>

#include "host/common/scale.h"
#include "host/sdl/sdl_wait.h"
#include "machine/host.h"
#include "machine/pc_keys.h"

namespace sdlhost {

// --- The keyboard: SDL's key and text events named in the terms of the PC
// keyboard's rules (machine/pc_keys.h), which give the keystrokes (character
// code, or 0 and a scan code) that the keystroke buffer takes.
// An SDL key-down as the PC keyboard's rules see it.
machine::pckeys::KeyDown KeyDownOf(const SDL_Keysym& key);

// Follows the event stream: a text event carries no modifiers, so the ones of
// the last key event stand for them.
class KeyTranslator {
 public:
  void Translate(const SDL_Event& event, std::vector<machine::InputEvent>& out);
  void Reset() { modifiers_ = 0; }

 private:
  uint16_t modifiers_ = 0;
};

// --- The pointer, the window's own events, and the keys through KeyTranslator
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

  int width_ = 0;  // the window's size as the events last told it
  int height_ = 0;
  int scale_ = 1;
  hostcommon::WindowMap map_;  // the window's positions on the screen
  int lastX_ = INT_MIN;        // the pointer position last reported
  int lastY_ = INT_MIN;
  KeyTranslator keys_;
  int held_ = 0;         // the buttons reported down (1, 2, 4)
  int releaseSent_ = 0;  // the buttons whose release SDL has been sent
  bool over_ = false;    // the desktop pointer is over the window
  X11Link x11_;
};

}  // namespace sdlhost
