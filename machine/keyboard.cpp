#include "machine/keyboard.h"

#include <array>

#include "machine/console.h"
#include "machine/console_io.h"
#include "machine/host.h"
#include "machine/presenter.h"
#include "machine/run.h"

namespace machine {
namespace {

struct Keystroke {
  uint8_t character;
  uint8_t scanCode;
};

// A ring of keystrokes, as the PC's keyboard buffer holds them.
std::array<Keystroke, keyboard::kBufferSize> buffer{};
size_t head = 0;
size_t count = 0;
long beeps = 0;
int keyWaits = 0;

bool Take(Keystroke& key) {
  if (count == 0) return false;
  key = buffer[head];
  head = (head + 1) % buffer.size();
  --count;
  return true;
}

// The keys without a character code that reach the caller: the letter keys
// (with Alt), F1 to F12 and the cursor and editing block.
bool KnownScanCode(uint8_t scanCode) {
  return (scanCode >= 16 && scanCode <= 25) || (scanCode >= 30 && scanCode <= 38) ||
         (scanCode >= 44 && scanCode <= 50) || (scanCode >= 59 && scanCode <= 68) ||
         (scanCode >= 71 && scanCode <= 73) || scanCode == 75 || scanCode == 77 || (scanCode >= 79 && scanCode <= 83) ||
         scanCode == 133 || scanCode == 134;
}

// The window's close button gives up the prompt as Escape does; the pointer
// driver then answers the next poll with a press on QUIT.
const Text kEscape(1, '\x1b');

// One byte of redirected standard input. While none is ready the window
// keeps being shown and answered, waiting on the input and the display
// together, and the prompt gets an empty text back.
Text FromStandardInput() {
  unsigned char byte = 0;
  bool waited = false;
  for (;;) {
    switch (console::io::ReadInputByte(byte)) {
      case console::io::InputByte::kRead: return Text(1, static_cast<char>(byte));
      case console::io::InputByte::kEnded:
        EndRun(0);  // the end of redirected input ends the run as its normal end would
      case console::io::InputByte::kFailed:
        // Input that can never come would hold the prompt for ever.
        FatalReport(Failure{kDeviceIOError, AddressOf(SourceLocation::current())});
      case console::io::InputByte::kNotReady: break;
    }
    if (waited) return Text();
    presenter::PumpInput(kWaitForever, console::io::InputWake());
    if (presenter::CloseRequested()) return kEscape;
    waited = true;
  }
}

}  // namespace

Text PollKey() {
  // The prompt asks for keys between its operations: a due frame is shown.
  presenter::Polled();
  if (keyboard::InputRedirected()) return FromStandardInput();
  // With no key waiting the prompt sleeps until input comes: an empty
  // answer later is the same as one now.
  if (count == 0 && !presenter::CloseRequested()) {
    const keyboard::KeyWait waiting;
    presenter::PumpInput(kWaitForever);
  }
  if (presenter::CloseRequested()) return kEscape;
  Keystroke key{};
  if (!Take(key)) return Text();
  presenter::Acted();
  if (key.character != 0) return Text(1, static_cast<char>(key.character));
  return Text{'\0', static_cast<char>(key.scanCode)};
}

void Beep() {
  ++beeps;
  if (Host* host = CurrentHost()) host->Beep();
}

namespace keyboard {

void PushKey(uint8_t character, uint8_t scanCode) {
  // A keystroke with neither code, a key without a character code that is not
  // known, and the codes typed only with Alt and the keypad that the keyboard
  // service never delivers, are dropped.
  if (character == 0 && !KnownScanCode(scanCode)) return;
  if (character == 253 || character == 224 || character == 240) return;
  if (count == buffer.size()) return;  // full: the keystroke is lost, as on a PC
  buffer[(head + count) % buffer.size()] = Keystroke{character, scanCode};
  ++count;
}

void Flush() {
  head = 0;
  count = 0;
}

int Waiting() { return static_cast<int>(count); }
bool InputRedirected() { return console::InputRedirected(); }
long BeepCount() { return beeps; }

KeyWait::KeyWait() { ++keyWaits; }
KeyWait::~KeyWait() { --keyWaits; }
bool KeyAwaited() { return keyWaits > 0; }

void Reset() {
  Flush();
  beeps = 0;
}

}  // namespace keyboard
}  // namespace machine
