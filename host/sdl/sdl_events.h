// SDL's events as the machine's input: pointer positions in screen pixels
// (less the letterbox, divided by the scale, rounded down), buttons 1, 2
// and 4, keystrokes, the close button; and what a window event asks of the
// presenter.
#pragma once

#include <SDL.h>

#include <climits>
#include <vector>

#include "host/common/scale.h"
#include "host/sdl/sdl_keymap.h"
#include "machine/host.h"

namespace sdlhost {

// What the window's own events ask for.
struct WindowNews {
  bool resized = false;  // drawn whole again
  bool exposed = false;  // shown again as it is
};

class EventTranslator {
 public:
  // A window opened: its geometry, and nothing reported yet.
  void Reset(SDL_Window* window);
  void Translate(const SDL_Event& event, std::vector<machine::InputEvent>& out, WindowNews& news);

 private:
  void ReportPosition(int windowX, int windowY, std::vector<machine::InputEvent>& out);

  hostcommon::Geometry geometry_;  // of the window as the events last told it
  int lastX_ = INT_MIN;            // the pointer position last reported
  int lastY_ = INT_MIN;
  KeyTranslator keys_;
};

}  // namespace sdlhost
