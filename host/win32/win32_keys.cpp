#include "host/win32/win32_keys.h"

#include "machine/pc_keys.h"

namespace win32host {
namespace {

using machine::pckeys::KeyDown;
using machine::pckeys::Keystroke;
using machine::pckeys::NamedKey;

bool Held(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

void Push(const Keystroke& stroke, std::vector<machine::InputEvent>& out) {
  machine::InputEvent key;
  key.kind = machine::InputEvent::Kind::kKey;
  key.character = stroke.character;
  key.scanCode = stroke.scanCode;
  out.push_back(key);
}

// Windows' names of the keys the PC keyboard knows by name. Without Num
// Lock the keypad sends these same virtual keys; with it, its digits come
// as characters.
NamedKey NamedKeyOf(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_RETURN: return NamedKey::kEnter;
    case VK_BACK: return NamedKey::kBackspace;
    case VK_TAB: return NamedKey::kTab;
    case VK_ESCAPE: return NamedKey::kEscape;
    case VK_HOME: return NamedKey::kHome;
    case VK_UP: return NamedKey::kUp;
    case VK_PRIOR: return NamedKey::kPageUp;
    case VK_LEFT: return NamedKey::kLeft;
    case VK_RIGHT: return NamedKey::kRight;
    case VK_END: return NamedKey::kEnd;
    case VK_DOWN: return NamedKey::kDown;
    case VK_NEXT: return NamedKey::kPageDown;
    case VK_INSERT: return NamedKey::kInsert;
    case VK_DELETE: return NamedKey::kDelete;
    default: break;
  }
  if (virtualKey >= VK_F1 && virtualKey <= VK_F12)
    return machine::pckeys::FunctionKey(1 + static_cast<int>(virtualKey - VK_F1));
  return NamedKey::kNone;
}

// AltGr is the right Alt; Windows sends it with a left Ctrl of its own.
bool AltGraphHeld() { return Held(VK_RMENU); }

}  // namespace

bool KeyTranslator::KeyDown(WPARAM virtualKey, LPARAM flags, std::vector<machine::InputEvent>& out) {
  machine::pckeys::KeyDown down;
  down.named = NamedKeyOf(virtualKey);
  // The message carries the key's PC scan code (extended keys share theirs).
  down.letterPosition = machine::pckeys::LetterPositionOf(static_cast<uint8_t>((flags >> 16) & 0xFF));
  // The character on the key's label in the active layout (a dead key's
  // has its top bit set).
  down.label = MapVirtualKeyW(static_cast<UINT>(virtualKey), MAPVK_VK_TO_CHAR) & 0x7FFFFFFFu;
  down.ctrl = Held(VK_CONTROL);
  down.alt = Held(VK_LMENU);
  down.altGraph = AltGraphHeld();
  Keystroke stroke;
  if (!machine::pckeys::KeyDownStroke(down, stroke)) return false;
  Push(stroke, out);
  return true;
}

void KeyTranslator::Character(WPARAM unit, std::vector<machine::InputEvent>& out) {
  const auto code = static_cast<wchar_t>(unit);
  char32_t codePoint = code;
  if (code >= 0xD800 && code <= 0xDBFF) {
    highSurrogate_ = code;
    return;
  }
  if (code >= 0xDC00 && code <= 0xDFFF) {
    if (highSurrogate_ == 0) return;
    codePoint = 0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (code - 0xDC00);
  }
  highSurrogate_ = 0;
  // Control characters came as key-downs.
  if (codePoint < 32 || codePoint == 127) return;
  if (!machine::pckeys::TextTypes(Held(VK_CONTROL), Held(VK_LMENU), AltGraphHeld())) return;
  Keystroke stroke;
  if (machine::pckeys::Typed(codePoint, stroke)) Push(stroke, out);
}

}  // namespace win32host
