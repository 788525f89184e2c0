// The page's keys: what one KeyboardEvent key-down gives the keystroke
// buffer. The page's script sorts the event into this form (the named key,
// the letter key's position, the one character it types); the rules are
// here so that they build and are tested on the desktop too.
#pragma once

#include <cstdint>

namespace webhost {

struct WebKey {
  // The keys Pixloom knows by name, from KeyboardEvent.key.
  enum Named : uint8_t {
    kNone, kEnter, kBackspace, kTab, kEscape,
    kHome, kUp, kPageUp, kLeft, kRight, kEnd, kDown, kPageDown, kInsert, kDelete,
    kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  };
  Named named = kNone;
  int letterPosition = -1;  // KeyboardEvent.code "KeyA".."KeyZ" as 0..25, else -1
  char32_t text = 0;        // the character KeyboardEvent.key types, or 0
  bool ctrl = false;
  bool alt = false;       // Alt without AltGr
  bool altGraph = false;  // AltGr (KeyboardEvent.getModifierState("AltGraph"))
};

struct Stroke {
  uint8_t character = 0;
  uint8_t scanCode = 0;
};

// The keystroke of a key-down, or false when it gives none.
bool StrokeOf(const WebKey& key, Stroke& stroke);

}  // namespace webhost
