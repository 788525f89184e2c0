// The keyboard (a 15-keystroke buffer fed by the window, or redirected
// standard input) and the bell.
#pragma once

#include "machine/text.h"

namespace machine {

// One keystroke: the empty text when none is waiting, a one-character text
// for a key with a character code, or character 0 and the scan code.
Text PollKey();

// A short bell tone; silent where no audio device exists.
void Beep();

namespace keyboard {

inline constexpr int kBufferSize = 15;

// A keystroke from the window: character code, or 0 and a scan code.
// Dropped when the buffer is full, and when it has no character code and a
// scan code that is not one of the known keys (letters with Alt, F1 to F12,
// the cursor and editing keys).
void PushKey(uint8_t character, uint8_t scanCode);
void Flush();
// Keystrokes in the buffer now.
int Waiting();
bool InputRedirected();
long BeepCount();

// While one lives, the program waits for a keystroke (a prompt, the key
// that ends a fatal report): a host whose keyboard must be brought up (a
// phone's on-screen one) offers it then.
class KeyWait {
 public:
  KeyWait();
  ~KeyWait();
  KeyWait(const KeyWait&) = delete;
  KeyWait& operator=(const KeyWait&) = delete;
};
bool KeyAwaited();

void Reset();

}  // namespace keyboard
}  // namespace machine
