#include "host/sdl/sdl_events.h"

namespace sdlhost {
namespace {

using machine::InputEvent;
using Kind = machine::InputEvent::Kind;

// Division that rounds towards minus infinity.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

void EventTranslator::Reset(SDL_Window* window) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  geometry_ = hostcommon::Fit(w, h);
  lastX_ = lastY_ = INT_MIN;
  keys_.Reset();
}

void EventTranslator::ReportPosition(int windowX, int windowY, std::vector<InputEvent>& out) {
  InputEvent motion;
  motion.kind = Kind::kMotion;
  motion.x = FloorDiv(windowX - geometry_.offsetX, geometry_.scale);
  motion.y = FloorDiv(windowY - geometry_.offsetY, geometry_.scale);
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
          geometry_ = hostcommon::Fit(event.window.data1, event.window.data2);
          news.resized = true;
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
      ReportPosition(event.motion.x, event.motion.y, out);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int button = 0;
      switch (event.button.button) {
        case SDL_BUTTON_LEFT: button = 1; break;
        case SDL_BUTTON_RIGHT: button = 2; break;
        case SDL_BUTTON_MIDDLE: button = 4; break;
        default: return;
      }
      if (FloorDiv(event.button.x - geometry_.offsetX, geometry_.scale) != lastX_ ||
          FloorDiv(event.button.y - geometry_.offsetY, geometry_.scale) != lastY_)
        ReportPosition(event.button.x, event.button.y, out);
      InputEvent press;
      press.kind = event.type == SDL_MOUSEBUTTONDOWN ? Kind::kButtonDown : Kind::kButtonUp;
      press.button = button;
      out.push_back(press);
      break;
    }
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
