/*
 * Turns SDL's event stream into the machine's input events, appended to the caller's list in the
 * order they should take effect. EventTranslator sorts the events: keys and text go to
 * KeyTranslator, pointer positions through a map derived from window size and scale, and buttons
 * through a record of what has been reported down. That record is what lets lost releases be made
 * up and late ones be dropped. Reset comes first for a new window, then SetScale where the scale
 * is not 1, since Reset puts it back to 1.
 */
#include "host/sdl/sdl_events.h"

#include <algorithm>

namespace sdlhost {
namespace {

using machine::InputEvent;
using Kind = machine::InputEvent::Kind;
using machine::pckeys::KeyDown;
using machine::pckeys::Keystroke;
using machine::pckeys::NamedKey;

// SDL's names of the keys the PC keyboard knows by name. Enter, Backspace,
// Tab and Escape go by what the key means, the others by their place.
NamedKey NamedKeyOf(const SDL_Keysym& key) {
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
  // Relies on SDL numbering F1 to F10 in a row: F5 lies 4 past F1 and gives FunctionKey(5). F11
  // and F12 have names of their own above.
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
  // Letters, digits and the keypad's 5 end here; KeyDownOf still describes them by position and
  // label.
  return NamedKey::kNone;
}

bool CtrlHeld(uint16_t modifiers) { return (modifiers & KMOD_CTRL) != 0; }
// The two Alt keys are told apart because KeyDown has a field for each, the right one being
// altGraph.
bool LeftAltHeld(uint16_t modifiers) { return (modifiers & KMOD_LALT) != 0; }
bool RightAltHeld(uint16_t modifiers) { return (modifiers & KMOD_RALT) != 0; }

// SDL's buttons and the driver's.
struct ButtonName {
  int sdl;     // SDL_BUTTON_LEFT...
  int driver;  // 1 left, 2 right, 4 middle
};
constexpr ButtonName kButtons[] = {{SDL_BUTTON_LEFT, 1}, {SDL_BUTTON_RIGHT, 2}, {SDL_BUTTON_MIDDLE, 4}};

int DriverButton(int sdlButton) {
  for (const ButtonName& b : kButtons)
    if (b.sdl == sdlButton) return b.driver;
  // Zero stands for a button the driver has no number for, such as a side button; Button drops
  // those.
  return 0;
}

// The SDL button mask of driver buttons.
uint32_t SdlMask(int driverButtons) {
  // The numberings differ, so bits cannot be passed straight through: driver buttons 5 (left 1 and
  // middle 4) become SDL mask 3 (left 1 and middle 2).
  uint32_t mask = 0;
  for (const ButtonName& b : kButtons)
    if ((driverButtons & b.driver) != 0) mask |= SDL_BUTTON(b.sdl);
  return mask;
}
// Keeps side buttons in SDL's motion state from looking like a button the driver has missed.
constexpr uint32_t kThreeButtons = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK;

void Release(int button, std::vector<InputEvent>& out) {
  InputEvent release;
  release.kind = Kind::kButtonUp;
  release.button = button;
  out.push_back(release);
}

}  // namespace

KeyDown KeyDownOf(const SDL_Keysym& key) {
  KeyDown down;
  down.named = NamedKeyOf(key);
  // Counted from A by the key's place, whatever its label: on a French layout the key labelled A
  // sits where Q is on a US one, giving position 16 with label 'a'.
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
  switch (event.type) {
    case SDL_KEYDOWN: {
      // Kept even when the key itself gives no keystroke, as with Ctrl alone, because the text
      // event that follows is judged by it.
      modifiers_ = event.key.keysym.mod;
      Keystroke stroke;
      // SDL's repeat flag is not looked at, so a key held down gives a keystroke for each repeat.
      if (machine::pckeys::KeyDownStroke(KeyDownOf(event.key.keysym), stroke))
        out.push_back(InputEvent::Key(stroke.character, stroke.scanCode));
      break;
    }
    case SDL_KEYUP: modifiers_ = event.key.keysym.mod; break;
    case SDL_TEXTINPUT: {
      // Text is dropped when the modifiers say it types nothing.
      if (!machine::pckeys::TextTypes(CtrlHeld(modifiers_), LeftAltHeld(modifiers_), RightAltHeld(modifiers_))) break;
      std::vector<Keystroke> strokes;
      machine::pckeys::TypedText(event.text.text, strokes);
      // One text event can hold several characters, each giving its own keystroke.
      for (const Keystroke& stroke : strokes) out.push_back(InputEvent::Key(stroke.character, stroke.scanCode));
      break;
    }
    default: break;
  }
}

void EventTranslator::Reset(SDL_Window* window, const X11Link& x11) {
  SDL_GetWindowSize(window, &width_, &height_);
  scale_ = 1;
  Refit();
  // No real position equals INT_MIN, so a button pressed before any motion still reports where it
  // was pressed.
  lastX_ = lastY_ = INT_MIN;
  keys_.Reset();
  over_ = false;
  x11_ = x11;
}

void EventTranslator::SetScale(int scale) {
  scale_ = std::max(1, scale);
  Refit();
}

// map_ is derived from width_, height_ and scale_, so this must follow each change to them, or
// positions land on the wrong screen pixels.
void EventTranslator::Refit() { map_ = hostcommon::MapWindow(width_, height_, scale_); }

// Brings the reported buttons in line with the real ones. A focus loss releases all that are held.
// Otherwise, on X11 only those really up are released; without X11 a leave releases all and a
// return none.
void EventTranslator::FollowRealButtons(Why why, std::vector<InputEvent>& out) {
  const bool displayTells = x11_.fd >= 0;
  // Without X11 this stays 0, which means unknown rather than up; the tests below ask displayTells
  // before they trust it.
  const uint32_t real = displayTells ? SDL_GetGlobalMouseState(nullptr, nullptr) : 0;
  for (const ButtonName& b : kButtons) {
    const bool reallyDown = (real & SDL_BUTTON(b.sdl)) != 0;
    const bool release = why == Why::kFocusLost || (displayTells ? !reallyDown : why == Why::kLeft);
    if ((held_ & b.driver) != 0 && release) {
      // Cleared along with the release, so that the real release, should it still arrive, is
      // dropped by Button.
      held_ &= ~b.driver;
      Release(b.driver, out);
    }
    // SDL would take its next press for none while it still holds a button
    // whose release goes elsewhere (after a focus loss, or one that did):
    // it is given the release, once.
    const bool sdlDown = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(b.sdl)) != 0;
    // Once SDL has let go, the mark is taken off, so a later press that gets stuck can be sent its
    // release again.
    if (!sdlDown) releaseSent_ &= ~b.driver;
    // The mark stops a second release from being sent if SDL still shows the button down at the
    // next call. Whether the driver holds the button does not matter here.
    if (displayTells && sdlDown && (why == Why::kFocusLost || !reallyDown) && (releaseSent_ & b.driver) == 0) {
      X11SendRelease(x11_, b.sdl);
      releaseSent_ |= b.driver;
    }
  }
}

void EventTranslator::Button(const SDL_Event& event, std::vector<InputEvent>& out) {
  const int button = DriverButton(event.button.button);
  if (button == 0) return;
  const bool down = event.type == SDL_MOUSEBUTTONDOWN;
  // A release of a button already released (at a focus loss) is not news.
  if (!down && (held_ & button) == 0) return;
  // The position goes out before the button, so the press takes effect in the right place. The
  // comparison is in screen pixels: at scale 2 with no letterbox, window x 10 and 11 are both
  // screen x 5 and need no new motion.
  if (map_.ScreenX(event.button.x) != lastX_ || map_.ScreenY(event.button.y) != lastY_)
    ReportPosition(event.button.x, event.button.y, out);
  InputEvent press;
  press.kind = down ? Kind::kButtonDown : Kind::kButtonUp;
  press.button = button;
  out.push_back(press);
  held_ = down ? held_ | button : held_ & ~button;
}

// Reports even an unchanged position, and does not clip: over the letterbox left of or above the
// screen the coordinates are negative.
void EventTranslator::ReportPosition(int windowX, int windowY, std::vector<InputEvent>& out) {
  InputEvent motion;
  motion.kind = Kind::kMotion;
  motion.x = map_.ScreenX(windowX);
  motion.y = map_.ScreenY(windowY);
  lastX_ = motion.x;
  lastY_ = motion.y;
  out.push_back(motion);
}

// Only ever sets flags in news, so the caller passes in a fresh one to learn what this event asked
// for.
void EventTranslator::Translate(const SDL_Event& event, std::vector<InputEvent>& out, WindowNews& news) {
  switch (event.type) {
    case SDL_QUIT: out.push_back(InputEvent{Kind::kClose}); break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out.push_back(InputEvent{Kind::kClose}); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          width_ = event.window.data1;
          height_ = event.window.data2;
          // Done at once, so that pointer events later in the same batch are placed by the new
          // size.
          Refit();
          news.resized = true;
          break;
        // over_ is left alone: the pointer can stay over a window that has lost the focus.
        case SDL_WINDOWEVENT_FOCUS_LOST: FollowRealButtons(Why::kFocusLost, out); break;
        case SDL_WINDOWEVENT_LEAVE:
          over_ = false;
          FollowRealButtons(Why::kLeft, out);
          break;
        case SDL_WINDOWEVENT_ENTER:
          over_ = true;
          FollowRealButtons(Why::kCameBack, out);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: news.exposed = true; break;
        default: break;
      }
      break;
    // With held_ 0 and the left button in SDL's state, 1 & ~0 & 7 is 1, so the real buttons are
    // asked for; when SDL and held_ agree, that query is spared.
    case SDL_MOUSEMOTION:
      // SDL holds a button the driver does not: its release may have gone
      // elsewhere.
      if (x11_.fd >= 0 && (event.motion.state & ~SdlMask(held_) & kThreeButtons) != 0)
        FollowRealButtons(Why::kCameBack, out);
      // Comes after the releases found above, so the machine sees the move with those buttons
      // already up.
      ReportPosition(event.motion.x, event.motion.y, out);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: Button(event, out); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT: keys_.Translate(event, out); break;
    default: break;
  }
}

}  // namespace sdlhost
