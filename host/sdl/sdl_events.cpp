#include "host/sdl/sdl_events.h"

#include <algorithm>

namespace sdlhost {
namespace {

using machine::InputEvent;
using Kind = machine::InputEvent::Kind;

// Division that rounds towards minus infinity.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// SDL's buttons and the driver's.
struct ButtonName {
  int sdl;     // SDL_BUTTON_LEFT...
  int driver;  // 1 left, 2 right, 4 middle
};
constexpr ButtonName kButtons[] = {{SDL_BUTTON_LEFT, 1}, {SDL_BUTTON_RIGHT, 2}, {SDL_BUTTON_MIDDLE, 4}};

int DriverButton(int sdlButton) {
  for (const ButtonName& b : kButtons)
    if (b.sdl == sdlButton) return b.driver;
  return 0;
}

// The SDL button mask of driver buttons.
uint32_t SdlMask(int driverButtons) {
  uint32_t mask = 0;
  for (const ButtonName& b : kButtons)
    if ((driverButtons & b.driver) != 0) mask |= SDL_BUTTON(b.sdl);
  return mask;
}
constexpr uint32_t kThreeButtons = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK;

void Release(int button, std::vector<InputEvent>& out) {
  InputEvent release;
  release.kind = Kind::kButtonUp;
  release.button = button;
  out.push_back(release);
}

}  // namespace

void EventTranslator::Reset(SDL_Window* window, const X11Link& x11) {
  SDL_GetWindowSize(window, &width_, &height_);
  scale_ = 1;
  Refit();
  lastX_ = lastY_ = INT_MIN;
  keys_.Reset();
  over_ = false;
  x11_ = x11;
}

void EventTranslator::SetScale(int scale) {
  scale_ = std::max(1, scale);
  Refit();
}

void EventTranslator::Refit() { geometry_ = hostcommon::Fit(width_ * scale_, height_ * scale_); }

// A window position covers scale_ device pixels; the middle one counts.
int EventTranslator::ScreenX(int windowX) const {
  return FloorDiv(windowX * scale_ + scale_ / 2 - geometry_.offsetX, geometry_.scale);
}

int EventTranslator::ScreenY(int windowY) const {
  return FloorDiv(windowY * scale_ + scale_ / 2 - geometry_.offsetY, geometry_.scale);
}

void EventTranslator::FollowRealButtons(Why why, std::vector<InputEvent>& out) {
  const bool displayTells = x11_.fd >= 0;
  const uint32_t real = displayTells ? SDL_GetGlobalMouseState(nullptr, nullptr) : 0;
  for (const ButtonName& b : kButtons) {
    const bool reallyDown = (real & SDL_BUTTON(b.sdl)) != 0;
    const bool release = why == Why::kFocusLost || (displayTells ? !reallyDown : why == Why::kLeft);
    if ((held_ & b.driver) != 0 && release) {
      held_ &= ~b.driver;
      Release(b.driver, out);
    }
    // SDL would take its next press for none while it still holds a button
    // whose release goes elsewhere (after a focus loss, or one that did):
    // it is given the release, once.
    const bool sdlDown = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(b.sdl)) != 0;
    if (!sdlDown) releaseSent_ &= ~b.driver;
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
  if (ScreenX(event.button.x) != lastX_ || ScreenY(event.button.y) != lastY_)
    ReportPosition(event.button.x, event.button.y, out);
  InputEvent press;
  press.kind = down ? Kind::kButtonDown : Kind::kButtonUp;
  press.button = button;
  out.push_back(press);
  held_ = down ? held_ | button : held_ & ~button;
}

void EventTranslator::ReportPosition(int windowX, int windowY, std::vector<InputEvent>& out) {
  InputEvent motion;
  motion.kind = Kind::kMotion;
  motion.x = ScreenX(windowX);
  motion.y = ScreenY(windowY);
  lastX_ = motion.x;
  lastY_ = motion.y;
  out.push_back(motion);
}

void EventTranslator::Translate(const SDL_Event& event, std::vector<InputEvent>& out, WindowNews& news) {
  switch (event.type) {
    case SDL_QUIT:
      out.push_back(InputEvent{Kind::kClose});
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out.push_back(InputEvent{Kind::kClose});
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          width_ = event.window.data1;
          height_ = event.window.data2;
          Refit();
          news.resized = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          FollowRealButtons(Why::kFocusLost, out);
          break;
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
        case SDL_WINDOWEVENT_RESTORED:
          news.exposed = true;
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEMOTION:
      // SDL holds a button the driver does not: its release may have gone
      // elsewhere.
      if (x11_.fd >= 0 && (event.motion.state & ~SdlMask(held_) & kThreeButtons) != 0)
        FollowRealButtons(Why::kCameBack, out);
      ReportPosition(event.motion.x, event.motion.y, out);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      Button(event, out);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
      keys_.Translate(event, out);
      break;
    default:
      break;
  }
}

}  // namespace sdlhost
