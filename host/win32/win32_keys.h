// Windows' key messages as keystrokes: key-downs for the keys without text
// (and Ctrl+letter, Alt+letter, Enter, Backspace, Tab, Escape), WM_CHAR for
// the characters the active keyboard layout types, in code page 437.
#pragma once

#include <windows.h>

#include <vector>

#include "machine/host.h"

namespace win32host {

class KeyTranslator {
 public:
  // WM_KEYDOWN or WM_SYSKEYDOWN; false when the message is not a keystroke
  // (it then goes on to the window's default handling).
  bool KeyDown(WPARAM virtualKey, LPARAM flags, std::vector<machine::InputEvent>& out);
  // WM_CHAR: one UTF-16 unit.
  void Character(WPARAM unit, std::vector<machine::InputEvent>& out);

 private:
  wchar_t highSurrogate_ = 0;
};

}  // namespace win32host
