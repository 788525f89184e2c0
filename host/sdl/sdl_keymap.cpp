/*
 * Makes keystrokes from two kinds of SDL event: a key-down gives at most one, when the PC
 * keyboard's rules find one for it, and a text event gives those of its characters. KeyDownOf only
 * describes a key and keeps no state. KeyTranslator remembers the modifiers of the last key event,
 * up or down, and they decide whether the text that follows is taken.
 */
#include "host/sdl/sdl_keymap.h"

namespace sdlhost {
namespace {

using machine::pckeys::KeyDown;
using machine::pckeys::Keystroke;
using machine::pckeys::NamedKey;

// SDL's names of the keys the PC keyboard knows by name. Enter, Backspace,
// Tab and Escape go by what the key means, the others by their place.
NamedKey NamedKeyOf(const SDL_Keysym& key) {
  // Tested before the scan codes, so a key remapped to Escape counts as Escape wherever it sits.
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return NamedKey::kEnter;
    case SDLK_BACKSPACE: return NamedKey::kBackspace;
    case SDLK_TAB: return NamedKey::kTab;
    case SDLK_ESCAPE: return NamedKey::kEscape;
    default: break;
  }
  switch (key.scancode) {
    case SDL_SCANCODE_HOME: return NamedKey::kHome;
    case SDL_SCANCODE_UP: return NamedKey::kUp;
    case SDL_SCANCODE_PAGEUP: return NamedKey::kPageUp;
    case SDL_SCANCODE_LEFT: return NamedKey::kLeft;
    case SDL_SCANCODE_RIGHT: return NamedKey::kRight;
    case SDL_SCANCODE_END: return NamedKey::kEnd;
    case SDL_SCANCODE_DOWN: return NamedKey::kDown;
    case SDL_SCANCODE_PAGEDOWN: return NamedKey::kPageDown;
    case SDL_SCANCODE_INSERT: return NamedKey::kInsert;
    case SDL_SCANCODE_DELETE: return NamedKey::kDelete;
    case SDL_SCANCODE_F11: return NamedKey::kF11;
    case SDL_SCANCODE_F12: return NamedKey::kF12;
    default: break;
  }
  // SDL numbers F1 to F10 without gaps, so F3 gives 1 + 2 = 3. F11 and F12 lie outside this range
  // and are named above.
  if (key.scancode >= SDL_SCANCODE_F1 && key.scancode <= SDL_SCANCODE_F10)
    return machine::pckeys::FunctionKey(1 + (key.scancode - SDL_SCANCODE_F1));
  // Without Num Lock the keypad is the cursor keys; with it, its digits
  // arrive as text.
  if ((key.mod & KMOD_NUM) == 0) {
    switch (key.scancode) {
      case SDL_SCANCODE_KP_7: return NamedKey::kHome;
      case SDL_SCANCODE_KP_8: return NamedKey::kUp;
      case SDL_SCANCODE_KP_9: return NamedKey::kPageUp;
      case SDL_SCANCODE_KP_4: return NamedKey::kLeft;
      case SDL_SCANCODE_KP_6: return NamedKey::kRight;
      case SDL_SCANCODE_KP_1: return NamedKey::kEnd;
      case SDL_SCANCODE_KP_2: return NamedKey::kDown;
      case SDL_SCANCODE_KP_3: return NamedKey::kPageDown;
      case SDL_SCANCODE_KP_0: return NamedKey::kInsert;
      case SDL_SCANCODE_KP_PERIOD: return NamedKey::kDelete;
      default: break;
    }
  }
  // Not a failure: KeyDownOf still fills in the letter position and the label for such a key.
  return NamedKey::kNone;
}

bool CtrlHeld(uint16_t modifiers) { return (modifiers & KMOD_CTRL) != 0; }
bool LeftAltHeld(uint16_t modifiers) { return (modifiers & KMOD_LALT) != 0; }
bool RightAltHeld(uint16_t modifiers) { return (modifiers & KMOD_RALT) != 0; }

}  // namespace

KeyDown KeyDownOf(const SDL_Keysym& key) {
  KeyDown down;
  down.named = NamedKeyOf(key);
  // The position is the place on a US layout, counted from A as 0, and may differ from the label.
  // On a French keyboard the key labelled A sits where Q is, so it has position 16 and label 'a'.
  if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
    down.letterPosition = key.scancode - SDL_SCANCODE_A;
  // A key code that is not made from a scan code is the character of the
  // key's label.
  if ((key.sym & SDLK_SCANCODE_MASK) == 0 && key.sym > 0) down.label = static_cast<char32_t>(key.sym);
  down.ctrl = CtrlHeld(key.mod);
  down.alt = LeftAltHeld(key.mod);
  down.altGraph = RightAltHeld(key.mod);
  return down;
}

void KeyTranslator::Translate(const SDL_Event& event, std::vector<machine::InputEvent>& out) {
  machine::InputEvent key;
  key.kind = machine::InputEvent::Kind::kKey;
  switch (event.type) {
    case SDL_KEYDOWN: {
      // Stored even when the key gives no keystroke, since Ctrl or Alt pressed alone still matters
      // to later text.
      modifiers_ = event.key.keysym.mod;
      Keystroke stroke;
      if (machine::pckeys::KeyDownStroke(KeyDownOf(event.key.keysym), stroke)) {
        key.character = stroke.character;
        key.scanCode = stroke.scanCode;
        out.push_back(key);
      }
      break;
    }
    case SDL_KEYUP:
      // Without this, a Ctrl already let go would still count against the next text.
      modifiers_ = event.key.keysym.mod;
      break;
    case SDL_TEXTINPUT: {
      // Text refused under these modifiers is dropped whole.
      if (!machine::pckeys::TextTypes(CtrlHeld(modifiers_), LeftAltHeld(modifiers_), RightAltHeld(modifiers_)))
        break;
      // One text event can hold several characters, as from an input method, so it may give
      // several keystrokes.
      std::vector<Keystroke> strokes;
      machine::pckeys::TypedText(event.text.text, strokes);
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
