// Windows' input messages as the machine's input: pointer positions in
// screen pixels (the client position less the letterbox, divided by the
// scale, rounded down), every position a drag passed through, buttons 1, 2
// and 4 with the mouse captured while one is held, keystrokes, and whether
// the desktop pointer is over the window.
//
// The buttons follow the real pointer: at a focus loss every held one is
// released; when the capture ends or the pointer leaves, those that are up
// by now.
//
// Keys: key-downs for the keys without text (and Ctrl+letter, Alt+letter,
// Enter, Backspace, Tab, Escape), WM_CHAR for the characters the active
// keyboard layout types, in code page 437, named in the terms of the PC
// keyboard's rules (machine/pc_keys.h).
#pragma once

#include <windows.h>

#include <vector>

#include "host/common/scale.h"
#include "machine/host.h"

namespace win32host {

// --- The keyboard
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

// --- The pointer, and the keys through KeyTranslator
class EventTranslator {
 public:
  // A window opened: no position reported yet, the pointer not over it
  // until Windows says so. Buttons reported down stay down, as in the driver.
  void Reset(HWND window, int clientWidth, int clientHeight);
  // WM_SIZE: the client area's new size.
  void Resized(int clientWidth, int clientHeight);
  // An input message: true when it was taken, with the window procedure's
  // answer in result; false when it goes on to the default handling too.
  bool Translate(UINT message, WPARAM w, LPARAM l, std::vector<machine::InputEvent>& out, LRESULT& result);
  // Whether the desktop pointer is over the window.
  bool PointerOver() const { return over_; }

 private:
  void ReportPosition(int windowX, int windowY, std::vector<machine::InputEvent>& out);
  void Moved(LPARAM at, std::vector<machine::InputEvent>& out);
  void Button(int button, bool down, LPARAM at, std::vector<machine::InputEvent>& out);
  void ReleaseLostButtons(bool all, std::vector<machine::InputEvent>& out);

  HWND window_ = nullptr;
  hostcommon::WindowMap map_;  // of the client area as WM_SIZE last told it
  bool tracking_ = false;      // Windows tells when the pointer leaves
  bool over_ = false;          // the desktop pointer is over the window
  MOUSEMOVEPOINT lastMove_{};  // the pointer position last reported, as Windows keeps it
  int lastX_ = -1 << 30;
  int lastY_ = -1 << 30;
  int buttons_ = 0;  // the buttons reported down (1, 2, 4)
  KeyTranslator keys_;
};

}  // namespace win32host
