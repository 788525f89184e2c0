// The page's keys: one KeyboardEvent key-down, as the page's script sorts it
// (the named key, the letter key's place, the one character it types), named
// in the terms of the PC keyboard's rules (machine/pc_keys.h). It builds and
// is tested on the desktop too.
#pragma once

#include <cstdint>

#include "machine/pc_keys.h"

namespace webhost {

struct WebKey {
  // The key the page names: its place in the script's NAMED list, which
  // lists the PC keyboard's named keys in their own order (the keypad
  // without Num Lock arrives with the names of the cursor block).
  using Named = machine::pckeys::NamedKey;
  Named named = Named::kNone;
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
