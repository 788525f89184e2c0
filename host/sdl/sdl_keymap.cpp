#include "host/sdl/sdl_keymap.h"

#include <array>

#include "machine/cp437.h"

namespace sdlhost {
namespace {

// PC set-1 scan codes of the letter keys, by position A..Z.
constexpr std::array<uint8_t, 26> kLetterScanCodes = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
};

// Ctrl counts unless the right Alt is held with it: that pair is how some
// systems send AltGr.
bool CtrlHeld(uint16_t modifiers) { return (modifiers & KMOD_CTRL) != 0 && (modifiers & KMOD_RALT) == 0; }

// The scan codes of the keys that have no character, or 0.
uint8_t NavigationScanCode(SDL_Scancode code, bool numLock) {
  switch (code) {
    case SDL_SCANCODE_HOME: return 71;
    case SDL_SCANCODE_UP: return 72;
    case SDL_SCANCODE_PAGEUP: return 73;
    case SDL_SCANCODE_LEFT: return 75;
    case SDL_SCANCODE_RIGHT: return 77;
    case SDL_SCANCODE_END: return 79;
    case SDL_SCANCODE_DOWN: return 80;
    case SDL_SCANCODE_PAGEDOWN: return 81;
    case SDL_SCANCODE_INSERT: return 82;
    case SDL_SCANCODE_DELETE: return 83;
    case SDL_SCANCODE_F11: return 133;
    case SDL_SCANCODE_F12: return 134;
    default: break;
  }
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) return static_cast<uint8_t>(59 + (code - SDL_SCANCODE_F1));
  // Without Num Lock the keypad is the cursor keys, with the same scan codes;
  // with it, its digits arrive as text.
  if (!numLock) {
    switch (code) {
      case SDL_SCANCODE_KP_7: return 71;
      case SDL_SCANCODE_KP_8: return 72;
      case SDL_SCANCODE_KP_9: return 73;
      case SDL_SCANCODE_KP_4: return 75;
      case SDL_SCANCODE_KP_6: return 77;
      case SDL_SCANCODE_KP_1: return 79;
      case SDL_SCANCODE_KP_2: return 80;
      case SDL_SCANCODE_KP_3: return 81;
      case SDL_SCANCODE_KP_0: return 82;
      case SDL_SCANCODE_KP_PERIOD: return 83;
      default: break;
    }
  }
  return 0;
}

// The letter a key stands for with Ctrl: its own, or on a layout without
// Latin letters the one at its position.
int ControlLetter(const SDL_Keysym& key) {
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) return key.sym - SDLK_a;
  if (key.sym >= 128 && key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
    return key.scancode - SDL_SCANCODE_A;
  return -1;
}

}  // namespace

bool KeyDownStroke(const SDL_Keysym& key, Keystroke& stroke) {
  const uint16_t modifiers = key.mod;
  stroke = Keystroke{};
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      stroke.character = 13;
      return true;
    case SDLK_BACKSPACE:
      stroke.character = CtrlHeld(modifiers) ? 127 : 8;
      return true;
    case SDLK_TAB:
      stroke.character = 9;
      return true;
    case SDLK_ESCAPE:
      stroke.character = 27;
      return true;
    default:
      break;
  }
  if (const uint8_t scan = NavigationScanCode(key.scancode, (modifiers & KMOD_NUM) != 0); scan != 0) {
    stroke.scanCode = scan;
    return true;
  }
  if (CtrlHeld(modifiers)) {
    if (key.sym == SDLK_LEFTBRACKET) {
      stroke.character = 27;
      return true;
    }
    const int letter = ControlLetter(key);
    if (letter < 0) return false;
    stroke.character = static_cast<uint8_t>(letter + 1);
    return true;
  }
  if ((modifiers & KMOD_LALT) != 0 && key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z) {
    stroke.scanCode = kLetterScanCodes[static_cast<size_t>(key.scancode - SDL_SCANCODE_A)];
    return true;
  }
  return false;
}

bool TextTypes(uint16_t modifiers) { return !CtrlHeld(modifiers) && (modifiers & KMOD_LALT) == 0; }

void TextStrokes(const char* utf8, std::vector<Keystroke>& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p != 0) {
    const int code = machine::cp437::FromUnicode(machine::cp437::NextCodePoint(p));
    if (code > 0 && code <= 255) out.push_back(Keystroke{static_cast<uint8_t>(code), 0});
  }
}

void KeyTranslator::Translate(const SDL_Event& event, std::vector<machine::InputEvent>& out) {
  machine::InputEvent key;
  key.kind = machine::InputEvent::Kind::kKey;
  switch (event.type) {
    case SDL_KEYDOWN: {
      modifiers_ = event.key.keysym.mod;
      Keystroke stroke;
      if (KeyDownStroke(event.key.keysym, stroke)) {
        key.character = stroke.character;
        key.scanCode = stroke.scanCode;
        out.push_back(key);
      }
      break;
    }
    case SDL_KEYUP:
      modifiers_ = event.key.keysym.mod;
      break;
    case SDL_TEXTINPUT: {
      if (!TextTypes(modifiers_)) break;
      std::vector<Keystroke> strokes;
      TextStrokes(event.text.text, strokes);
      for (const Keystroke& stroke : strokes) {
        key.character = stroke.character;
        key.scanCode = 0;
        out.push_back(key);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace sdlhost
