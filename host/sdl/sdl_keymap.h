// The window's keyboard: SDL's key and text events named in the terms of the
// PC keyboard's rules (machine/pc_keys.h), which give the keystrokes
// (character code, or 0 and a scan code) that the keystroke buffer takes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "machine/host.h"
#include "machine/pc_keys.h"

namespace sdlhost {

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

}  // namespace sdlhost
