#include "host/web/web_keymap.h"

#include <array>

#include "machine/cp437.h"

namespace webhost {
namespace {

// PC set-1 scan codes of the letter keys, by position A..Z.
constexpr std::array<uint8_t, 26> kLetterScanCodes = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
};

// The scan codes of the keys that have no character, or 0. The keypad
// without Num Lock arrives with the same names as the cursor block.
uint8_t NavigationScanCode(WebKey::Named named) {
  switch (named) {
    case WebKey::kHome: return 71;
    case WebKey::kUp: return 72;
    case WebKey::kPageUp: return 73;
    case WebKey::kLeft: return 75;
    case WebKey::kRight: return 77;
    case WebKey::kEnd: return 79;
    case WebKey::kDown: return 80;
    case WebKey::kPageDown: return 81;
    case WebKey::kInsert: return 82;
    case WebKey::kDelete: return 83;
    case WebKey::kF11: return 133;
    case WebKey::kF12: return 134;
    default: break;
  }
  if (named >= WebKey::kF1 && named <= WebKey::kF10) return static_cast<uint8_t>(59 + (named - WebKey::kF1));
  return 0;
}

// The letter a key stands for with Ctrl: its own, or on a layout without
// Latin letters the one at its position.
int ControlLetter(const WebKey& key) {
  if (key.text >= U'a' && key.text <= U'z') return static_cast<int>(key.text - U'a');
  if (key.text >= U'A' && key.text <= U'Z') return static_cast<int>(key.text - U'A');
  if ((key.text == 0 || key.text >= 128) && key.letterPosition >= 0 && key.letterPosition < 26)
    return key.letterPosition;
  return -1;
}

}  // namespace

bool StrokeOf(const WebKey& key, Stroke& stroke) {
  stroke = Stroke{};
  // Ctrl counts unless AltGr is held with it: that pair is how some systems
  // send AltGr.
  const bool ctrl = key.ctrl && !key.altGraph;
  switch (key.named) {
    case WebKey::kEnter: stroke.character = 13; return true;
    case WebKey::kBackspace: stroke.character = ctrl ? 127 : 8; return true;
    case WebKey::kTab: stroke.character = 9; return true;
    case WebKey::kEscape: stroke.character = 27; return true;
    default: break;
  }
  if (const uint8_t scan = NavigationScanCode(key.named); scan != 0) {
    stroke.scanCode = scan;
    return true;
  }
  if (ctrl) {
    if (key.text == U'[') {
      stroke.character = 27;
      return true;
    }
    const int letter = ControlLetter(key);
    if (letter < 0) return false;
    stroke.character = static_cast<uint8_t>(letter + 1);
    return true;
  }
  if (key.alt && !key.altGraph) {
    if (key.letterPosition < 0 || key.letterPosition >= 26) return false;
    stroke.scanCode = kLetterScanCodes[static_cast<size_t>(key.letterPosition)];
    return true;
  }
  if (key.text == 0) return false;
  const int code = machine::cp437::FromUnicode(key.text);
  if (code <= 0 || code > 255) return false;
  stroke.character = static_cast<uint8_t>(code);
  return true;
}

}  // namespace webhost
