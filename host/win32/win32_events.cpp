#include "host/win32/win32_events.h"

#include <algorithm>
#include <array>
#include <utility>

#include "machine/pc_keys.h"

namespace win32host {
namespace {

using machine::InputEvent;
using Kind = machine::InputEvent::Kind;
using machine::pckeys::KeyDown;
using machine::pckeys::Keystroke;
using machine::pckeys::NamedKey;

bool Held(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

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

// --- The keyboard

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
  out.push_back(InputEvent::Key(stroke.character, stroke.scanCode));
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
  if (machine::pckeys::Typed(codePoint, stroke)) out.push_back(InputEvent::Key(stroke.character, stroke.scanCode));
}

// --- The pointer

void EventTranslator::Reset(HWND window, int clientWidth, int clientHeight) {
  window_ = window;
  Resized(clientWidth, clientHeight);
  lastX_ = lastY_ = -1 << 30;
  tracking_ = false;
  over_ = false;
}

void EventTranslator::Resized(int clientWidth, int clientHeight) {
  map_ = hostcommon::MapWindow(clientWidth, clientHeight, 1);
}

void EventTranslator::ReportPosition(int windowX, int windowY, std::vector<InputEvent>& out) {
  InputEvent motion;
  motion.kind = Kind::kMotion;
  motion.x = map_.ScreenX(windowX);
  motion.y = map_.ScreenY(windowY);
  lastX_ = motion.x;
  lastY_ = motion.y;
  out.push_back(motion);
}

// Windows keeps only the newest pointer position in the queue; the ones
// before it since the last report are in its history, and a drag paints
// every one of them.
void EventTranslator::Moved(LPARAM at, std::vector<InputEvent>& out) {
  POINT point{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  POINT screen = point;
  ClientToScreen(window_, &screen);
  MOUSEMOVEPOINT now{screen.x & 0xFFFF, screen.y & 0xFFFF, static_cast<DWORD>(GetMessageTime()), 0};
  std::array<MOUSEMOVEPOINT, 64> history{};
  const int count =
      GetMouseMovePointsEx(sizeof now, &now, history.data(), static_cast<int>(history.size()), GMMP_USE_DISPLAY_POINTS);
  // history[0] is now; the points after the last one reported, oldest first.
  int newer = 0;
  while (newer < count && lastMove_.time != 0 &&
         !(history[newer].x == lastMove_.x && history[newer].y == lastMove_.y && history[newer].time == lastMove_.time))
    ++newer;
  // The first motion has no history to take; one too far back, all of it.
  if (lastMove_.time == 0) newer = std::min(count, 1);
  for (int i = newer - 1; i > 0; --i) {
    POINT earlier{history[i].x > 32767 ? history[i].x - 65536 : history[i].x,
                  history[i].y > 32767 ? history[i].y - 65536 : history[i].y};
    ScreenToClient(window_, &earlier);
    ReportPosition(earlier.x, earlier.y, out);
  }
  ReportPosition(point.x, point.y, out);
  lastMove_ = now;
}

void EventTranslator::Button(int button, bool down, LPARAM at, std::vector<InputEvent>& out) {
  // A release of a button already released (at a focus loss) is not news.
  if (!down && (buttons_ & button) == 0) {
    if (buttons_ == 0 && GetCapture() == window_) ReleaseCapture();
    return;
  }
  const int x = static_cast<short>(LOWORD(at));
  const int y = static_cast<short>(HIWORD(at));
  if (map_.ScreenX(x) != lastX_ || map_.ScreenY(y) != lastY_) ReportPosition(x, y, out);
  InputEvent press;
  press.kind = down ? Kind::kButtonDown : Kind::kButtonUp;
  press.button = button;
  out.push_back(press);
  buttons_ = down ? buttons_ | button : buttons_ & ~button;
  // Held buttons keep the pointer's messages coming from outside the window.
  if (down) SetCapture(window_);
  if (buttons_ == 0 && GetCapture() == window_) ReleaseCapture();
}

void EventTranslator::ReleaseLostButtons(bool all, std::vector<InputEvent>& out) {
  static constexpr std::array<std::pair<int, int>, 3> kButtons = {{{1, VK_LBUTTON}, {2, VK_RBUTTON}, {4, VK_MBUTTON}}};
  for (const auto& [button, key] : kButtons) {
    if ((buttons_ & button) == 0 || (!all && (GetAsyncKeyState(key) & 0x8000) != 0)) continue;
    InputEvent release;
    release.kind = Kind::kButtonUp;
    release.button = button;
    out.push_back(release);
    buttons_ &= ~button;
  }
}

bool EventTranslator::Translate(UINT message, WPARAM w, LPARAM l, std::vector<InputEvent>& out, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_MOUSEMOVE:
      Moved(l, out);
      over_ = true;
      // Back over the window: Windows says when it leaves.
      if (!tracking_) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
        tracking_ = TrackMouseEvent(&track) != 0;
      }
      return true;
    case WM_MOUSELEAVE:
      tracking_ = false;
      ReleaseLostButtons(false, out);
      over_ = false;
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: Button(1, message == WM_LBUTTONDOWN, l, out); return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: Button(2, message == WM_RBUTTONDOWN, l, out); return true;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: Button(4, message == WM_MBUTTONDOWN, l, out); return true;
    case WM_CAPTURECHANGED: ReleaseLostButtons(false, out); return false;
    case WM_KILLFOCUS: ReleaseLostButtons(true, out); return false;
    case WM_KEYDOWN: return keys_.KeyDown(w, l, out);
    case WM_SYSKEYDOWN:
      // Alt+F4 stays the window's close; other Alt keys are the program's.
      if (w == VK_F4) return false;
      keys_.KeyDown(w, l, out);
      return true;
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return true;  // no menu to open, no beep for a key without one
    case WM_CHAR: keys_.Character(w, out); return true;
    default: return false;
  }
}

}  // namespace win32host
