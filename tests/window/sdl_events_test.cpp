// Window positions as screen pixels, from synthetic SDL events: the screen is
// fitted to the window's device pixels (the output's scale times SDL's window
// units on Wayland), so a position is placed by the device pixels it covers.
#include <gtest/gtest.h>

#include <vector>

#include "host/sdl/sdl_events.h"

namespace {

using machine::InputEvent;

struct Case {
  const char* what;
  int width, height;  // the window in SDL's units
  int scale;          // device pixels a unit
  int x, y;           // a motion there
  int screenX, screenY;
};

// Screen pixels of the cases: at scale 1 the window's own fit; at 2 and 3
// the fit of its device pixels, which is no multiple of the scale at
// 1000 x 750 units (3 device pixels a screen pixel at scale 2, 4 at 3).
const Case kCases[] = {
    {"scale 1, the screen at 2 with no letterbox", 1280, 960, 1, 641, 481, 320, 240},
    {"scale 1, letterboxed at 1", 1000, 750, 1, 180, 135, 0, 0},
    {"scale 1, left of the letterbox's edge", 1000, 750, 1, 179, 134, -1, -1},
    {"scale 2, 640 x 480 units: a unit a screen pixel", 640, 480, 2, 162, 59, 162, 59},
    {"scale 2, 1000 x 750 units: three device pixels a screen pixel", 1000, 750, 2, 20, 15, 0, 0},
    {"scale 2, 1000 x 750 units, further in", 1000, 750, 2, 980, 735, 640, 480},
    {"scale 2, 1000 x 750 units, a cell's inside", 1000, 750, 2, 248, 93, 152, 52},
    {"scale 2, 1000 x 750 units, the last unit of the letterbox", 1000, 750, 2, 19, 14, -1, -1},
    {"scale 3, 640 x 480 units", 640, 480, 3, 639, 479, 639, 479},
    {"scale 3, 1000 x 750 units: four device pixels a screen pixel", 1000, 750, 3, 800, 600, 545, 409},
};

TEST(SdlEvents, WindowPositionsAreScreenPixelsOfTheDevicePixelsFit) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    sdlhost::EventTranslator events;
    std::vector<InputEvent> out;
    sdlhost::WindowNews news;
    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resized.window.data1 = c.width;
    resized.window.data2 = c.height;
    events.Translate(resized, out, news);
    events.SetScale(c.scale);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = c.x;
    motion.motion.y = c.y;
    events.Translate(motion, out, news);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, InputEvent::Kind::kMotion);
    EXPECT_EQ(out[0].x, c.screenX);
    EXPECT_EQ(out[0].y, c.screenY);
  }
}

}  // namespace
