// The PC keyboard's rules, for every host: what a key-down gives the
// keystroke buffer (a character code, or 0 and the PC scan code). A host
// only names its keys in these terms (its own key codes onto NamedKey, the
// letter key's place, the character the key stands for, the modifiers);
// the rules themselves are here, once.
#pragma once

#include <cstdint>
#include <vector>

namespace machine::pckeys {

// The keys known by name. F1..F12 follow each other.
enum class NamedKey : uint8_t {
  kNone,
  kEnter,  // and the keypad's Enter
  kBackspace,
  kTab,
  kEscape,
  // The cursor and editing keys; the keypad's without Num Lock are these.
  kHome,
  kUp,
  kPageUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

// The n-th function key (1..12), or kNone.
NamedKey FunctionKey(int n);

// The place (A..Z as 0..25) of the letter key with this PC scan code, for
// hosts whose key messages carry it (Windows'), or -1.
int LetterPositionOf(uint8_t scanCode);

// One key-down as the host saw it.
struct KeyDown {
  NamedKey named = NamedKey::kNone;
  // The place of a letter key on the PC keyboard, A..Z as 0..25, whatever
  // the layout prints on it; -1 for every other key.
  int letterPosition = -1;
  // The character the key stands for on the layout in use (its label:
  // 'a' or 'A' for the A key, '[' for the bracket key), or 0 when none.
  char32_t label = 0;
  bool ctrl = false;      // either Ctrl
  bool alt = false;       // the left Alt (the right one is AltGr where a layout has it)
  bool altGraph = false;  // AltGr, or the right Alt
};

struct Keystroke {
  uint8_t character = 0;
  uint8_t scanCode = 0;
  bool operator==(const Keystroke&) const = default;
};

// The keystroke a key-down gives by itself: the named keys, Ctrl+letter,
// Ctrl+[, Ctrl+Backspace, Alt+letter. False for a key that gives none that
// way: a character key types through Typed (or the host's text input), and
// keys the PC keyboard has no code for are discarded.
bool KeyDownStroke(const KeyDown& key, Keystroke& stroke);

// Whether a character typed with these modifiers is a keystroke of its own:
// not while Ctrl or the left Alt is held, since those keys gave their
// keystroke on the key-down. AltGr types (some systems send it as Ctrl
// with the right Alt).
bool TextTypes(bool ctrl, bool alt, bool altGraph);

// The keystroke of a typed character: its code page 437 code, or false when
// the code page lacks it.
bool Typed(char32_t character, Keystroke& stroke);

// Appends the keystrokes of a UTF-8 text; characters that code page 437
// lacks, and malformed bytes, give nothing.
void TypedText(const char* utf8, std::vector<Keystroke>& out);

// What a host whose key-down carries the character it types (the page's
// KeyboardEvent) takes: the key-down's own keystroke, else the typed
// character when the modifiers let it type.
bool KeyDownOrTyped(const KeyDown& key, char32_t typed, Keystroke& stroke);

}  // namespace machine::pckeys
