// The window's keyboard as the PC keyboard service gives it: each SDL key or
// text event becomes the keystrokes (character code, or 0 and a scan code)
// that the keystroke buffer takes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "machine/host.h"

namespace sdlhost {

// A keystroke of one key-down: character, or 0 and the PC scan code.
struct Keystroke {
  uint8_t character = 0;
  uint8_t scanCode = 0;
};

// The keystroke a key-down gives by itself, or false for a key that gives
// none here: a printable key types through its text event instead, and keys
// the PC keyboard has no code for are discarded.
bool KeyDownStroke(const SDL_Keysym& key, Keystroke& stroke);

// Whether text typed with these modifiers is a character: not while Ctrl or
// the left Alt is held (the right Alt is AltGr, which types).
bool TextTypes(uint16_t modifiers);

// Appends the code page 437 characters of a UTF-8 text; characters that the
// code page lacks give nothing.
void TextStrokes(const char* utf8, std::vector<Keystroke>& out);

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
