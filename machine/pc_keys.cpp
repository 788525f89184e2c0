/*
 * Turns a key-down or a typed character into a keystroke that holds either a character code or a
 * scan code, never both. KeyDownStroke tries the named keys first, then Ctrl, then Alt with a
 * letter; what it refuses may still type through Typed, which looks the character up in code page
 * 437. KeyDownOrTyped chains the two for one event. Both routes ask CtrlCounts, so AltGr sent as
 * Ctrl is treated alike in each. Nothing is kept between calls.
 */
#include "machine/pc_keys.h"

#include <array>

#include "machine/cp437.h"

namespace machine::pckeys {
namespace {

// PC set-1 scan codes of the letter keys, by place A..Z.
constexpr std::array<uint8_t, 26> kLetterScanCodes = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
};

// Ctrl counts unless AltGr is held with it: that pair is how some systems
// send AltGr.
bool CtrlCounts(bool ctrl, bool altGraph) { return ctrl && !altGraph; }

// The scan codes of the keys that have no character, or 0.
uint8_t ScanCodeOf(NamedKey named) {
  switch (named) {
    case NamedKey::kHome: return 71;
    case NamedKey::kUp: return 72;
    case NamedKey::kPageUp: return 73;
    case NamedKey::kLeft: return 75;
    case NamedKey::kRight: return 77;
    case NamedKey::kEnd: return 79;
    case NamedKey::kDown: return 80;
    case NamedKey::kPageDown: return 81;
    case NamedKey::kInsert: return 82;
    case NamedKey::kDelete: return 83;
    case NamedKey::kF11: return 133;
    case NamedKey::kF12: return 134;
    default: break;
  }
  // F1 to F10 have consecutive codes, so kF3 gives 59 + 2 = 61; F11 and F12 lie outside that run
  // and are cases above.
  if (named >= NamedKey::kF1 && named <= NamedKey::kF10)
    return static_cast<uint8_t>(59 + (static_cast<int>(named) - static_cast<int>(NamedKey::kF1)));
  return 0;
}

bool IsLetterPosition(int position) { return position >= 0 && position < 26; }

// The letter a key stands for with Ctrl: its label's, or on a layout without
// Latin letters the one at its place.
int ControlLetter(const KeyDown& key) {
  if (key.label >= U'a' && key.label <= U'z') return static_cast<int>(key.label - U'a');
  if (key.label >= U'A' && key.label <= U'Z') return static_cast<int>(key.label - U'A');
  // An ASCII label that is no letter, such as a digit, falls through to -1; a Cyrillic label at
  // place 2 gives 2.
  if ((key.label == 0 || key.label >= 128) && IsLetterPosition(key.letterPosition)) return key.letterPosition;
  return -1;
}

}  // namespace

int LetterPositionOf(uint8_t scanCode) {
  for (size_t i = 0; i < kLetterScanCodes.size(); ++i) {
    if (kLetterScanCodes[i] == scanCode) return static_cast<int>(i);
  }
  return -1;
}

NamedKey FunctionKey(int n) {
  if (n < 1 || n > 12) return NamedKey::kNone;
  return static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n - 1);
}

bool KeyDownStroke(const KeyDown& key, Keystroke& stroke) {
  stroke = Keystroke{};
  const bool ctrl = CtrlCounts(key.ctrl, key.altGraph);
  switch (key.named) {
    case NamedKey::kEnter: stroke.character = 13; return true;
    case NamedKey::kBackspace: stroke.character = ctrl ? 127 : 8; return true;
    case NamedKey::kTab: stroke.character = 9; return true;
    case NamedKey::kEscape: stroke.character = 27; return true;
    default: break;
  }
  // Checked before the modifiers, so Home with Ctrl or Alt held still gives 71.
  if (const uint8_t scan = ScanCodeOf(key.named); scan != 0) {
    stroke.scanCode = scan;
    return true;
  }
  if (ctrl) {
    if (key.label == U'[') {
      stroke.character = 27;
      return true;
    }
    const int letter = ControlLetter(key);
    if (letter < 0) return false;
    // Place 2 (C) becomes character 3; the + 1 keeps Ctrl+A from being 0, which marks a key
    // without a character.
    stroke.character = static_cast<uint8_t>(letter + 1);
    return true;
  }
  if (key.alt && IsLetterPosition(key.letterPosition)) {
    stroke.scanCode = kLetterScanCodes[static_cast<size_t>(key.letterPosition)];
    return true;
  }
  return false;
}

bool TextTypes(bool ctrl, bool alt, bool altGraph) { return !CtrlCounts(ctrl, altGraph) && !alt; }

bool Typed(char32_t character, Keystroke& stroke) {
  stroke = Keystroke{};
  const int code = cp437::FromUnicode(character);
  // Code 0 is refused too, since a character of 0 means that the scan code counts.
  if (code <= 0 || code > 255) return false;
  stroke.character = static_cast<uint8_t>(code);
  return true;
}

void TypedText(const char* utf8, std::vector<Keystroke>& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p != 0) {
    Keystroke stroke;
    if (Typed(cp437::NextCodePoint(p), stroke)) out.push_back(stroke);
  }
}

bool KeyDownOrTyped(const KeyDown& key, char32_t typed, Keystroke& stroke) {
  // The key-down's own stroke wins, so one event never gives two.
  if (KeyDownStroke(key, stroke)) return true;
  if (typed == 0 || !TextTypes(key.ctrl, key.alt, key.altGraph)) return false;
  return Typed(typed, stroke);
}

}  // namespace machine::pckeys
