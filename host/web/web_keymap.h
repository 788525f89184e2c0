// The page's keys: one KeyboardEvent key-down, as the page's script sorts it
// (the named key, the letter key's place, the one character it types), named
// in the terms of the PC keyboard's rules (machine/pc_keys.h). It builds and
// is tested on the desktop too.
#pragma once

#include <cstdint>

#include "machine/pc_keys.h"

namespace webhost {

struct WebKey {
  // The keys the page names, by their place in the script's NAMED list of
  // KeyboardEvent.key values.
  enum Named : uint8_t {
    kNone,
    kEnter,
    kBackspace,
    kTab,
    kEscape,
    kHome,
    kUp,
    kPageUp,
    kLeft,
    kRight,
    kEnd,
    kDown,
    kPageDown,
    kInsert,
    kDelete,
    kF1,
    kF2,
    kF3,
    kF4,
    kF5,
    kF6,
    kF7,
    kF8,
    kF9,
    kF10,
    kF11,
    kF12,
  };
  Named named = kNone;
  int letterPosition = -1;  // KeyboardEvent.code "KeyA".."KeyZ" as 0..25, else -1
  char32_t text = 0;        // the character KeyboardEvent.key types, or 0
  bool ctrl = false;
  bool alt = false;       // Alt without AltGr
  bool altGraph = false;  // AltGr (KeyboardEvent.getModifierState("AltGraph"))
};

using Stroke = machine::pckeys::Keystroke;

// The keystroke of a key-down, or false when it gives none.
bool StrokeOf(const WebKey& key, Stroke& stroke);

}  // namespace webhost
