// The page's keys: one KeyboardEvent key-down, as the page's script sorts
// it, gives the keystroke the desktop window gives for the same key.
#include <gtest/gtest.h>

#include "host/web/web_keymap.h"

namespace {

using webhost::Stroke;
using webhost::StrokeOf;
using webhost::WebKey;

// Leaves the text and letter position at their defaults. Ctrl matters in the table for Backspace,
// which gives 127 with it and 8 without.
WebKey Named(WebKey::Named named, bool ctrl = false) {
  WebKey key;
  key.named = named;
  key.ctrl = ctrl;
  return key;
}

// letterPosition counts from 0 for A to 25 for Z, and -1 means the key is not a letter's. It is
// independent of text, so a key can carry a Cyrillic character and still have a Latin position.
WebKey Typed(char32_t text, int letterPosition = -1, bool ctrl = false, bool alt = false, bool altGraph = false) {
  WebKey key;
  key.text = text;
  key.letterPosition = letterPosition;
  key.ctrl = ctrl;
  key.alt = alt;
  key.altGraph = altGraph;
  return key;
}

// When gives is false the two codes are not compared, and their zeros only fill the row.
struct KeyCase {
  const char* what;
  WebKey key;
  bool gives;
  uint8_t character, scanCode;
};

// Ctrl with a letter gives its position plus 1, so Z at 25 gives 26, also when the text is U+0444.
// Ctrl+[ has position -1, so its 27 comes from the text. Alt+X turns position 23 into scan code
// 45. AltGr gives the text although position 16 is set. Codes for keys also in the desktop
// window's table must stay equal to those there.
const KeyCase kCases[] = {
    {"letter", Typed(U'a', 0), true, 'a', 0},
    {"shifted letter", Typed(U'Q', 16), true, 'Q', 0},
    {"digit from the keypad with Num Lock", Typed(U'7'), true, '7', 0},
    {"e acute", Typed(U'\u00e9'), true, 0x82, 0},
    {"outside code page 437", Typed(U'\u20ac'), false, 0, 0},
    {"Enter", Named(WebKey::Named::kEnter), true, 13, 0},
    {"Backspace", Named(WebKey::Named::kBackspace), true, 8, 0},
    {"Ctrl+Backspace", Named(WebKey::Named::kBackspace, true), true, 127, 0},
    {"Tab", Named(WebKey::Named::kTab), true, 9, 0},
    {"Escape", Named(WebKey::Named::kEscape), true, 27, 0},
    {"Home", Named(WebKey::Named::kHome), true, 0, 71},
    {"Left", Named(WebKey::Named::kLeft), true, 0, 75},
    {"Delete", Named(WebKey::Named::kDelete), true, 0, 83},
    {"F1", Named(WebKey::Named::kF1), true, 0, 59},
    {"F10", Named(WebKey::Named::kF10), true, 0, 68},
    {"F11", Named(WebKey::Named::kF11), true, 0, 133},
    {"F12", Named(WebKey::Named::kF12), true, 0, 134},
    {"Ctrl+A", Typed(U'a', 0, true), true, 1, 0},
    {"Ctrl+Z", Typed(U'Z', 25, true), true, 26, 0},
    {"[", Typed(U'['), true, '[', 0},
    {"Ctrl+[", Typed(U'[', -1, true), true, 27, 0},
    {"Ctrl+letter on a Cyrillic layout", Typed(U'\u0444', 0, true), true, 1, 0},
    {"Ctrl+digit", Typed(U'1', -1, true), false, 0, 0},
    {"Alt+X", Typed(U'x', 23, false, true), true, 0, 45},
    {"Alt+digit", Typed(U'1', -1, false, true), false, 0, 0},
    {"AltGr types", Typed(U'@', 16, true, false, true), true, '@', 0},
    {"a modifier alone", WebKey{}, false, 0, 0},
};

TEST(WebKeymapTest, KeyDownGivesTheDesktopsKeystroke) {
  for (const KeyCase& c : kCases) {
    Stroke stroke;
    EXPECT_EQ(StrokeOf(c.key, stroke), c.gives) << c.what;
    // Without a keystroke only the return value is checked, so StrokeOf may leave anything in
    // stroke.
    if (!c.gives) continue;
    EXPECT_EQ(stroke.character, c.character) << c.what;
    EXPECT_EQ(stroke.scanCode, c.scanCode) << c.what;
  }
}

}  // namespace
