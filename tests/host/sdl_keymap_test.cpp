// The window's keys as keystrokes, from synthetic SDL events.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/sdl/sdl_events.h"

namespace {

using Strokes = std::vector<std::pair<int, int>>;

// Builds the event from zeroed memory, so repeat, timestamp and window ID stay 0 unless a test
// sets them. The type and the key state are both derived from down and so cannot disagree. mod is
// the modifier state reported with this event, which is why a released Alt is written as a key-up
// with mod 0.
SDL_Event Key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod = KMOD_NONE, bool down = true) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = sym;
  event.key.keysym.mod = mod;
  return event;
}

// The copy is bounded by the event's fixed text array and always terminated, so a longer string
// would be cut without notice; keep test strings short. The bytes go in unchecked, which lets a
// case pass malformed UTF-8.
SDL_Event Text(const std::string& utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  SDL_strlcpy(event.text.text, utf8.c_str(), sizeof event.text.text);
  return event;
}

// One new translator serves the whole list: a modifier seen in one event can affect the text after
// it, but nothing carries over from one call to the next. Each stroke becomes a pair of character
// and scan code, so Enter is {13, 0} and Home is {0, 71}. An event of another kind fails the test
// but is still added to the result.
Strokes Translate(const std::vector<SDL_Event>& events) {
  sdlhost::KeyTranslator keys;
  std::vector<machine::InputEvent> out;
  for (const SDL_Event& event : events) keys.Translate(event, out);
  Strokes strokes;
  for (const machine::InputEvent& e : out) {
    EXPECT_EQ(e.kind, machine::InputEvent::Kind::kKey);
    strokes.emplace_back(e.character, e.scanCode);
  }
  return strokes;
}

// One key-down and what it must give by itself. An empty expected list means that the key-down
// gives no keystroke, either because the key has no code or because its character comes in a
// separate text event.
struct KeyCase {
  const char* name;
  SDL_Scancode scancode;
  SDL_Keycode sym;
  uint16_t mod;
  Strokes expected;
};

// Printable keys expect nothing here, since their text event brings the character and a stroke
// from both would type it twice. Ctrl with a letter gives its place in the alphabet, A as 1 and Z
// as 26. On the Cyrillic row the keycode 0x0444 is no Latin letter, so the 1 has to come from the
// scancode. Alt goes by the scancode too: the Q key labelled a still gives 16, not the 30 of
// Alt+A.
TEST(SdlKeymap, KeyDownsAsKeystrokes) {
  // Left Alt stands for Alt and right Alt for AltGr, and the rows with altGr expect no stroke,
  // even with Ctrl. These stay const with constant values because ctrl | alt is an int, and only a
  // constant that fits may be narrowed to uint16_t inside braces.
  const uint16_t ctrl = KMOD_LCTRL, alt = KMOD_LALT, altGr = KMOD_RALT, num = KMOD_NUM;
  const KeyCase cases[] = {
      {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, {{13, 0}}},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, num, {{13, 0}}},
      {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, {{8, 0}}},
      {"Ctrl+Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, ctrl, {{127, 0}}},
      {"right Ctrl+Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_RCTRL, {{127, 0}}},
      {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, {{9, 0}}},
      {"Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, {{27, 0}}},
      {"Ctrl+A", SDL_SCANCODE_A, SDLK_a, ctrl, {{1, 0}}},
      {"Ctrl+H", SDL_SCANCODE_H, SDLK_h, ctrl, {{8, 0}}},
      {"Ctrl+M", SDL_SCANCODE_M, SDLK_m, ctrl, {{13, 0}}},
      {"Ctrl+Shift+Z", SDL_SCANCODE_Z, SDLK_z, ctrl | KMOD_LSHIFT, {{26, 0}}},
      {"Ctrl+Alt+A: Ctrl wins", SDL_SCANCODE_A, SDLK_a, ctrl | alt, {{1, 0}}},
      {"Ctrl+[", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, ctrl, {{27, 0}}},
      {"Ctrl on a Cyrillic layout: the letter at the key's place", SDL_SCANCODE_A, 0x0444, ctrl, {{1, 0}}},
      {"Ctrl+1 has no code", SDL_SCANCODE_1, SDLK_1, ctrl, {}},
      {"Home", SDL_SCANCODE_HOME, SDLK_HOME, 0, {{0, 71}}},
      {"Up", SDL_SCANCODE_UP, SDLK_UP, 0, {{0, 72}}},
      {"Page Up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, {{0, 73}}},
      {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, {{0, 75}}},
      {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, {{0, 77}}},
      {"End", SDL_SCANCODE_END, SDLK_END, 0, {{0, 79}}},
      {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, 0, {{0, 80}}},
      {"Page Down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, {{0, 81}}},
      {"Insert", SDL_SCANCODE_INSERT, SDLK_INSERT, 0, {{0, 82}}},
      {"Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, {{0, 83}}},
      {"Shift+Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_LSHIFT, {{0, 83}}},
      {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, {{0, 59}}},
      {"F5", SDL_SCANCODE_F5, SDLK_F5, 0, {{0, 63}}},
      {"F10", SDL_SCANCODE_F10, SDLK_F10, 0, {{0, 68}}},
      {"F11", SDL_SCANCODE_F11, SDLK_F11, 0, {{0, 133}}},
      {"F12", SDL_SCANCODE_F12, SDLK_F12, 0, {{0, 134}}},
      {"keypad 7 without Num Lock", SDL_SCANCODE_KP_7, SDLK_KP_7, 0, {{0, 71}}},
      {"keypad 3 without Num Lock", SDL_SCANCODE_KP_3, SDLK_KP_3, 0, {{0, 81}}},
      {"keypad . without Num Lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, {{0, 83}}},
      {"keypad 7 with Num Lock types through text", SDL_SCANCODE_KP_7, SDLK_KP_7, num, {}},
      {"Alt+Q", SDL_SCANCODE_Q, SDLK_q, alt, {{0, 16}}},
      {"Alt+P", SDL_SCANCODE_P, SDLK_p, alt, {{0, 25}}},
      {"Alt+A", SDL_SCANCODE_A, SDLK_a, alt, {{0, 30}}},
      {"Alt+L", SDL_SCANCODE_L, SDLK_l, alt, {{0, 38}}},
      {"Alt+Z", SDL_SCANCODE_Z, SDLK_z, alt, {{0, 44}}},
      {"Alt+M", SDL_SCANCODE_M, SDLK_m, alt, {{0, 50}}},
      {"Alt+letter by the key's place, not its label", SDL_SCANCODE_Q, SDLK_a, alt, {{0, 16}}},
      {"AltGr+Q types through text", SDL_SCANCODE_Q, SDLK_q, altGr, {}},
      {"Ctrl+AltGr (AltGr on some systems) types through text", SDL_SCANCODE_Q, SDLK_q, ctrl | altGr, {}},
      {"Alt+1 has no code", SDL_SCANCODE_1, SDLK_1, alt, {}},
      {"a types through text", SDL_SCANCODE_A, SDLK_a, 0, {}},
      {"space types through text", SDL_SCANCODE_SPACE, SDLK_SPACE, 0, {}},
      {"Shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, {}},
      {"Caps Lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS, {}},
      {"Pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0, {}},
      {"Print Screen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0, {}},
      {"F13", SDL_SCANCODE_F13, SDLK_F13, 0, {}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Translate({Key(c.scancode, c.sym, c.mod)}), c.expected) << c.name;
    // A key repeat is one more key-down.
    SDL_Event repeat = Key(c.scancode, c.sym, c.mod);
    repeat.key.repeat = 1;
    // Only the number of strokes is compared for the repeat; the codes are checked above, on the
    // same key without it.
    EXPECT_EQ(Translate({repeat}).size(), c.expected.size()) << c.name << " (repeat)";
  }
}

// Enter stands for the keys that give a character and Left for those that give a scan code. A
// stroke on release would double every key press.
TEST(SdlKeymap, KeyUpsGiveNothing) {
  EXPECT_EQ(Translate({Key(SDL_SCANCODE_RETURN, SDLK_RETURN, 0, false)}), Strokes{});
  EXPECT_EQ(Translate({Key(SDL_SCANCODE_LEFT, SDLK_LEFT, 0, false)}), Strokes{});
}

// Events fed in order to one translator, with the strokes of the whole sequence expected together.
struct StreamCase {
  const char* name;
  std::vector<SDL_Event> events;
  Strokes expected;
};

// Text arrives as UTF-8 and leaves as one stroke for each character the code page has: C3 A9 is
// U+00E9, which becomes 130, while the euro sign gives nothing. In the malformed case FF and the
// unfinished C3 are dropped and the a between them still gives 97. After Ctrl+A the text "a" must
// add nothing to the 1 already given, but with right Alt held the text counts, even with Ctrl.
// Releasing Alt lets text through again.
TEST(SdlKeymap, TextAsCodePage437) {
  const StreamCase cases[] = {
      {"a", {Key(SDL_SCANCODE_A, SDLK_a), Text("a")}, {{97, 0}}},
      {"Shift+A", {Key(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), Text("A")}, {{65, 0}}},
      {"space", {Key(SDL_SCANCODE_SPACE, SDLK_SPACE), Text(" ")}, {{32, 0}}},
      {"tilde", {Text("~")}, {{126, 0}}},
      {"e acute", {Text("\xC3\xA9")}, {{130, 0}}},
      {"u umlaut", {Text("\xC3\xBC")}, {{129, 0}}},
      {"n tilde", {Text("\xC3\xB1")}, {{164, 0}}},
      {"pound", {Text("\xC2\xA3")}, {{156, 0}}},
      {"sharp s", {Text("\xC3\x9F")}, {{225, 0}}},
      {"euro is not in the code page", {Text("\xE2\x82\xAC")}, {}},
      {"an emoji is not in the code page", {Text("\xF0\x9F\x98\x80")}, {}},
      {"an input method's text, several characters", {Text("a\xC3\xA9z")}, {{97, 0}, {130, 0}, {122, 0}}},
      {"malformed bytes are skipped",
       {Text("\xFF"
             "a\xC3")},
       {{97, 0}}},
      {"Ctrl+A: the text is not a character", {Key(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL), Text("a")}, {{1, 0}}},
      {"Alt+Q: the text is not a character", {Key(SDL_SCANCODE_Q, SDLK_q, KMOD_LALT), Text("q")}, {{0, 16}}},
      {"AltGr+Q types its character", {Key(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT), Text("@")}, {{64, 0}}},
      {"Ctrl+AltGr types its character", {Key(SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL | KMOD_RALT), Text("@")}, {{64, 0}}},
      {"text after Alt is let go",
       {Key(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), Key(SDL_SCANCODE_LALT, SDLK_LALT, 0, false),
        Key(SDL_SCANCODE_X, SDLK_x), Text("x")},
       {{120, 0}}},
      {"text while Ctrl is still held", {Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL), Text("x")}, {}},
      {"keypad digit with Num Lock", {Key(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM), Text("7")}, {{55, 0}}},
      {"Enter, then text",
       {Key(SDL_SCANCODE_RETURN, SDLK_RETURN), Key(SDL_SCANCODE_B, SDLK_b), Text("b")},
       {{13, 0}, {98, 0}}},
  };
  for (const StreamCase& c : cases) EXPECT_EQ(Translate(c.events), c.expected) << c.name;
}

}  // namespace
