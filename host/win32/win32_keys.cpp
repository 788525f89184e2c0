#include "host/win32/win32_keys.h"

#include "machine/cp437.h"

namespace win32host {
namespace {

bool Held(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

// Ctrl counts unless the right Alt is held with it: that pair is AltGr.
bool CtrlHeld() { return Held(VK_CONTROL) && !Held(VK_RMENU); }

void Push(uint8_t character, uint8_t scanCode, std::vector<machine::InputEvent>& out) {
  machine::InputEvent key;
  key.kind = machine::InputEvent::Kind::kKey;
  key.character = character;
  key.scanCode = scanCode;
  out.push_back(key);
}

// The scan codes of the keys that have no character, or 0. Without Num Lock
// the keypad sends these same virtual keys.
uint8_t NavigationScanCode(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_HOME: return 71;
    case VK_UP: return 72;
    case VK_PRIOR: return 73;
    case VK_LEFT: return 75;
    case VK_RIGHT: return 77;
    case VK_END: return 79;
    case VK_DOWN: return 80;
    case VK_NEXT: return 81;
    case VK_INSERT: return 82;
    case VK_DELETE: return 83;
    case VK_F11: return 133;
    case VK_F12: return 134;
    default: break;
  }
  if (virtualKey >= VK_F1 && virtualKey <= VK_F10) return static_cast<uint8_t>(59 + (virtualKey - VK_F1));
  return 0;
}

}  // namespace

bool KeyTranslator::KeyDown(WPARAM virtualKey, LPARAM flags, std::vector<machine::InputEvent>& out) {
  switch (virtualKey) {
    case VK_RETURN: Push(13, 0, out); return true;
    case VK_BACK: Push(CtrlHeld() ? 127 : 8, 0, out); return true;
    case VK_TAB: Push(9, 0, out); return true;
    case VK_ESCAPE: Push(27, 0, out); return true;
    default: break;
  }
  if (const uint8_t scan = NavigationScanCode(virtualKey); scan != 0) {
    Push(0, scan, out);
    return true;
  }
  const bool letter = virtualKey >= 'A' && virtualKey <= 'Z';
  if (CtrlHeld()) {
    if (MapVirtualKeyW(static_cast<UINT>(virtualKey), MAPVK_VK_TO_CHAR) == '[') {
      Push(27, 0, out);
      return true;
    }
    if (letter) Push(static_cast<uint8_t>(virtualKey - 'A' + 1), 0, out);
    return letter;
  }
  if (Held(VK_LMENU) && letter) {
    // The key's own place on the keyboard, as the PC reports it.
    Push(0, static_cast<uint8_t>((flags >> 16) & 0xFF), out);
    return true;
  }
  return false;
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
  // Control characters came as key-downs; Ctrl and the left Alt make keys,
  // not text (AltGr still types).
  if (codePoint < 32 || codePoint == 127 || CtrlHeld() || Held(VK_LMENU)) return;
  const int character = machine::cp437::FromUnicode(codePoint);
  if (character > 0 && character <= 255) Push(static_cast<uint8_t>(character), 0, out);
}

}  // namespace win32host
