#include "machine/keyboard.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "machine/console.h"
#include "machine/host.h"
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

bool Take(Keystroke& key) {
  if (count == 0) return false;
  key = buffer[head];
  head = (head + 1) % buffer.size();
  --count;
  return true;
}

Text FromStandardInput() {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1) return Text(1, static_cast<char>(byte));
    if (got < 0 && errno == EINTR) continue;
    EndRun(0);  // the end of redirected input ends the run as QUIT would
  }
}

}  // namespace

Text PollKey() {
  if (keyboard::InputRedirected()) return FromStandardInput();
  Keystroke key{};
  // Waiting up to a frame for a key keeps the prompt from spinning a core;
  // a key that arrives ends the wait at once.
  if (count == 0 && !presenter::CloseRequested()) presenter::PumpInput(presenter::kFrameMs);
  if (!Take(key)) {
    // The window's close button gives up the prompt, as Escape would.
    if (presenter::CloseRequested()) return Text(1, '\x1b');
    return Text();
  }
  if (key.character != 0) return Text(1, static_cast<char>(key.character));
  return Text{'\0', static_cast<char>(key.scanCode)};
}

void Beep() {
  ++beeps;
  if (Host* host = CurrentHost()) host->Beep();
}

namespace keyboard {

void PushKey(uint8_t character, uint8_t scanCode) {
  // A keystroke with neither code, and the codes typed only with Alt and the
  // keypad that the keyboard service never delivers, are dropped.
  if (character == 0 && scanCode == 0) return;
  if (character == 253 || character == 224 || character == 240) return;
  if (count == buffer.size()) return;  // full: the keystroke is lost, as on a PC
  buffer[(head + count) % buffer.size()] = Keystroke{character, scanCode};
  ++count;
}

void Flush() {
  head = 0;
  count = 0;
}

bool InputRedirected() { return console::InputRedirected(); }
long BeepCount() { return beeps; }

void Reset() {
  Flush();
  beeps = 0;
}

}  // namespace keyboard
}  // namespace machine
