// The scaler against a model of it, pixel by pixel: for every target pixel,
// the screen pixel it shows (target position less the offset, divided by
// the scale, rounded down) when that lies in a box drawn, and otherwise the
// bytes it held before.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/common/scale.h"
#include "machine/arrow.h"
#include "machine/display.h"

namespace {

using hostcommon::Geometry;
using hostcommon::Rect;
using hostcommon::Target;
using machine::Box;
using machine::kScreenHeight;
using machine::kScreenWidth;

// No palette colour a Canvas makes can be taken for this byte: their low bytes run 0x43, 0x53,
// 0x63 and so on, all ending in 3. A pixel wrongly skipped or wrongly drawn therefore shows even
// at 8 bits.
constexpr uint8_t kUntouched = 0xA5;
constexpr int kPadding = 12;  // bytes past each row's pixels, never written

// A target of width x height pixels of the given size in memory it owns,
// every byte kUntouched, rows kPadding bytes longer than their pixels.
struct Canvas {
  std::vector<uint8_t> memory;
  // Its pixels point into memory, so a copied Canvas would still draw into the original's buffer.
  // The tests build each one in place.
  Target target;

  Canvas(int width, int height, int bytesPerPixel) {
    target.width = width;
    target.height = height;
    target.bytesPerPixel = bytesPerPixel;
    // The pitch counts bytes, not pixels: 640 pixels of 3 bytes give 1920 + 12 = 1932.
    target.pitch = width * bytesPerPixel + kPadding;
    memory.assign(static_cast<size_t>(target.pitch) * static_cast<size_t>(height), kUntouched);
    // Taken only after the assign above, which allocates the buffer.
    target.pixels = memory.data();
    // Colours whose every byte differs, cut to the pixel size.
    const uint32_t mask = bytesPerPixel == 4 ? 0xFFFFFFFFu : (1u << (8 * bytesPerPixel)) - 1;
    // Entry 1 is 0x11253B53 at 32 bits and 0x3B53 at 16. The low byte grows by 0x10 an entry, so
    // the 16 colours stay distinct even at 8 bits.
    for (uint32_t i = 0; i < 16; ++i) target.palette[i] = (0x10213243u + i * 0x01040910u) & mask;
  }

  // An x equal to the width is allowed and gives the first padding byte of the row, which
  // CheckEveryPixel relies on.
  const uint8_t* At(int x, int y) const {
    return memory.data() + static_cast<size_t>(y) * static_cast<size_t>(target.pitch) +
           static_cast<size_t>(x) * static_cast<size_t>(target.bytesPerPixel);
  }
};

// A frame with every colour in small runs, and stray high bits (which do not
// count) in some pixels.
std::vector<uint8_t> PatternFrame() {
  // One byte a pixel, row after row. The colour steps by 7 across and 3 down, modulo 16, so a
  // picture shifted by one pixel either way shows wrong colours everywhere.
  std::vector<uint8_t> frame(static_cast<size_t>(kScreenWidth * kScreenHeight));
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      frame[static_cast<size_t>(y * kScreenWidth + x)] =
          static_cast<uint8_t>(((x * 7 + y * 3) & 15) | ((x + y) % 5 == 0 ? 0xF0 : 0));
  return frame;
}

// Both ends of a box are inclusive, and a box with x1 below x0 holds nothing. The cut to the
// screen also keeps callers from indexing outside the frame.
bool InBox(const Box& b, int x, int y) {
  return x >= std::max(b.x0, 0) && x <= std::min(b.x1, kScreenWidth - 1) && y >= std::max(b.y0, 0) &&
         y <= std::min(b.y1, kScreenHeight - 1);
}

// What one target pixel should hold: colour (0..15) from what shows there,
// or -1 for untouched. Checks every pixel and each row's padding.
template <typename Expect>
void CheckEveryPixel(const Canvas& c, const Geometry& g, Expect&& expect, const std::string& what) {
  const Target& t = c.target;
  // A target pixel is a device pixel: the screen pixel under it is found as
  // under a window position at one device pixel a unit.
  const hostcommon::WindowMap map{g, 1};
  int wrong = 0;
  for (int ty = 0; ty < t.height && wrong < 5; ++ty) {
    for (int tx = 0; tx < t.width && wrong < 5; ++tx) {
      const int sx = map.ScreenX(tx), sy = map.ScreenY(ty);
      const int colour = expect(sx, sy);
      uint8_t want[4];
      if (colour < 0) {
        std::memset(want, kUntouched, sizeof want);
      } else {
        std::memcpy(want, &t.palette[static_cast<size_t>(colour)], sizeof want);  // little-endian host
      }
      if (std::memcmp(c.At(tx, ty), want, static_cast<size_t>(t.bytesPerPixel)) != 0) {
        ADD_FAILURE() << what << ": target pixel (" << tx << ", " << ty << ") showing screen (" << sx << ", " << sy
                      << ") should be " << colour;
        ++wrong;
      }
    }
    for (int i = 0; i < kPadding; ++i)
      if (c.At(t.width, ty)[i] != kUntouched) {
        ADD_FAILURE() << what << ": the padding of row " << ty << " was written";
        ++wrong;
        break;
      }
  }
}

struct ScaleCase {
  const char* what;
  int width, height;  // target
  Geometry geometry;
  std::vector<Box> boxes;
};

// Each case on every pixel size: 32 and 16 bits as window surfaces have
// them, and 24 and 8 bits through the general path.
TEST(Scale, EveryTargetPixelShowsTheScreenPixelUnderIt) {
  const std::vector<uint8_t> frame = PatternFrame();
  const Box whole{0, 0, kScreenWidth - 1, kScreenHeight - 1};
  const ScaleCase cases[] = {
      {"the whole screen at scale 1", 640, 480, {1, 0, 0}, {whole}},
      {"the whole screen at scale 2, letterboxed", 1300, 970, {2, 10, 5}, {whole}},
      {"two boxes at scale 3", 1925, 1441, {3, 2, 0}, {{5, 7, 20, 30}, {600, 400, 639, 479}}},
      {"boxes reaching past the screen are cut to it", 660, 500, {1, 10, 10}, {{-3, -3, 4, 4}, {630, 470, 700, 500}}},
      {"a box of one pixel", 1280, 960, {2, 0, 0}, {{17, 9, 17, 9}}},
      {"an empty box draws nothing", 640, 480, {1, 0, 0}, {{10, 10, 9, 20}}},
      {"a target smaller than the screen", 600, 470, {1, -20, -5}, {whole}},
      {"columns and rows cut in half at the target's edges", 21, 13, {2, -1, -1}, {{0, 0, 12, 8}}},
      {"a box partly off a small target", 21, 13, {2, -1, -1}, {{3, 2, 30, 30}}},
      {"nothing of the box on the target", 40, 40, {1, 0, 0}, {{100, 100, 120, 120}}},
  };
  for (const int bytesPerPixel : {4, 2, 3, 1}) {
    for (const ScaleCase& c : cases) {
      Canvas canvas(c.width, c.height, bytesPerPixel);
      hostcommon::Scale(frame.data(), c.boxes, canvas.target, c.geometry);
      const std::string what = std::string(c.what) + " (" + std::to_string(8 * bytesPerPixel) + " bits)";
      CheckEveryPixel(
          canvas, c.geometry,
          [&](int sx, int sy) {
            for (const Box& b : c.boxes)
              if (InBox(b, sx, sy)) return frame[static_cast<size_t>(sy * kScreenWidth + sx)] & 15;
            return -1;
          },
          what);
    }
  }
}

TEST(Scale, FitTakesTheLargestWholeScaleAndCentres) {
  struct FitCase {
    int width, height;
    Geometry expected;
  };
  const FitCase cases[] = {
      {640, 480, {1, 0, 0}},      {1280, 960, {2, 0, 0}},   {1300, 970, {2, 10, 5}},    {1920, 1080, {2, 320, 60}},
      {2000, 1000, {2, 360, 20}}, {600, 470, {1, -20, -5}}, {1279, 959, {1, 319, 239}},
  };
  for (const FitCase& c : cases)
    EXPECT_EQ(hostcommon::Fit(c.width, c.height), c.expected) << c.width << " x " << c.height;
}

TEST(Scale, WindowOpensAtTheLargestWholeScaleThatFitsWithItsFrame) {
  struct OpeningCase {
    int usableWidth, usableHeight, frameWidth, frameHeight;
    int expected;
  };
  const OpeningCase cases[] = {
      {1920, 1080, 16, 64, 2}, {2560, 1440, 16, 64, 2}, {3840, 2160, 16, 64, 4},
      {1936, 1504, 16, 64, 3},                                                  // just room for 3
      {1935, 1504, 16, 64, 2}, {1936, 1503, 16, 64, 2}, {640, 480, 16, 64, 1},  // too small even for 1: still 1
      {0, 0, 16, 64, 1},       {1920, 1040, 16, 39, 2}, {1296, 999, 16, 39, 2},
  };
  for (const OpeningCase& c : cases)
    EXPECT_EQ(hostcommon::OpeningScale(c.usableWidth, c.usableHeight, c.frameWidth, c.frameHeight), c.expected)
        << c.usableWidth << " x " << c.usableHeight << " less " << c.frameWidth << " x " << c.frameHeight;
}

// Window positions at 1, 2 and 3 device pixels a unit: the screen fitted to
// the device pixels (at 1000 x 750 units, 3 device pixels a screen pixel at
// 2, 4 at 3), the middle device pixel of a position counting, and positions
// in the letterbox left of or above the screen rounded down, never to 0.
TEST(Scale, WindowPositionsAreTheScreenPixelsUnderTheirDevicePixels) {
  struct MapCase {
    const char* what;
    int width, height, unitScale;  // the window, in its units
    int x, y;                      // a position in it
    int screenX, screenY;
  };
  const MapCase cases[] = {
      {"1 a unit, the screen filling the window", 640, 480, 1, 639, 479, 639, 479},
      {"1 a unit, the screen at 2", 1280, 960, 1, 641, 481, 320, 240},
      {"1 a unit, the letterbox's last pixel", 1000, 750, 1, 179, 134, -1, -1},
      {"1 a unit, the screen's first pixel", 1000, 750, 1, 180, 135, 0, 0},
      {"1 a unit, at 2, half a screen pixel into the letterbox", 1500, 1000, 1, 109, 19, -1, -1},
      {"1 a unit, at 2, the screen's first", 1500, 1000, 1, 111, 21, 0, 0},
      {"1 a unit, at 2, left of and above the window", 1500, 1000, 1, -1, 0, -56, -10},
      {"2 a unit, 640 x 480 units: a unit a screen pixel", 640, 480, 2, 162, 59, 162, 59},
      {"2 a unit, 1000 x 750 units: the screen's first", 1000, 750, 2, 20, 15, 0, 0},
      {"2 a unit, 1000 x 750 units: the letterbox's last", 1000, 750, 2, 19, 14, -1, -1},
      {"2 a unit, 1000 x 750 units: past the screen", 1000, 750, 2, 980, 735, 640, 480},
      {"2 a unit, 1000 x 750 units: a cell's inside", 1000, 750, 2, 248, 93, 152, 52},
      {"3 a unit, 640 x 480 units", 640, 480, 3, 639, 1, 639, 1},
      {"3 a unit, 1000 x 750 units: four device pixels a screen pixel", 1000, 750, 3, 800, 600, 545, 409},
      {"3 a unit, 1000 x 750 units: the middle device pixel on the screen", 1000, 750, 3, 73, 55, 0, 0},
      {"3 a unit, 1000 x 750 units: the middle device pixel in the letterbox", 1000, 750, 3, 72, 54, -1, -1},
      {"a scale of 0 counts as 1", 1000, 750, 0, 180, 134, 0, -1},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.what);
    const hostcommon::WindowMap map = hostcommon::MapWindow(c.width, c.height, c.unitScale);
    EXPECT_EQ(map.ScreenX(c.x), c.screenX);
    EXPECT_EQ(map.ScreenY(c.y), c.screenY);
  }
}

TEST(Scale, BorderIsFilledAndTheScreenLeftAlone) {
  for (const int bytesPerPixel : {4, 2}) {
    for (const auto& [width, height, g] :
         {std::tuple{1300, 970, Geometry{2, 10, 5}}, std::tuple{640, 480, Geometry{1, 0, 0}},
          std::tuple{600, 470, Geometry{1, -20, -5}}}) {
      Canvas canvas(width, height, bytesPerPixel);
      hostcommon::FillBorder(canvas.target, g);
      CheckEveryPixel(
          canvas, g,
          [](int sx, int sy) { return sx >= 0 && sy >= 0 && sx < kScreenWidth && sy < kScreenHeight ? -1 : 0; },
          std::to_string(width) + " x " + std::to_string(height) + " at " + std::to_string(8 * bytesPerPixel));
    }
  }
}

TEST(Scale, ArrowIsDrawnWhereItLiesOnTheScreen) {
  struct ArrowCase {
    const char* what;
    int x, y;
  };
  const ArrowCase cases[] = {
      {"inside", 200, 100},
      {"at the corner", 0, 0},
      {"cut at the bottom right", 635, 470},
      {"cut at the top left", -5, -7},
      {"off the screen", 640, 480},
  };
  const Geometry g{2, 10, 5};
  for (const int bytesPerPixel : {4, 2}) {
    for (const ArrowCase& c : cases) {
      Canvas canvas(1300, 970, bytesPerPixel);
      hostcommon::DrawArrow(canvas.target, g, c.x, c.y);
      CheckEveryPixel(
          canvas, g,
          [&](int sx, int sy) {
            const int ax = sx - c.x, ay = sy - c.y;
            if (sx < 0 || sy < 0 || sx >= kScreenWidth || sy >= kScreenHeight) return -1;
            if (ax < 0 || ay < 0 || ax >= machine::arrow::kWidth || ay >= machine::arrow::kHeight) return -1;
            const char cell = machine::arrow::kRows[static_cast<size_t>(ay)][static_cast<size_t>(ax)];
            return cell == 'X' ? 0 : cell == '.' ? 15 : -1;
          },
          std::string(c.what) + " (" + std::to_string(8 * bytesPerPixel) + " bits)");
    }
  }
}

TEST(Scale, TargetRectIsTheBoxScaledAndCut) {
  Canvas canvas(1300, 970, 4);
  const Geometry g{2, 10, 5};
  struct RectCase {
    Box box;
    bool onTarget;
    Rect expected;
  };
  // Inclusive ends add one to each size: columns 5 to 20 are 16, so 32 target pixels starting at
  // 10 + 5 * 2 = 20. The box from (639, 479) is cut to a single screen pixel, 2 x 2 on the target.
  const RectCase cases[] = {
      {{0, 0, 639, 479}, true, {10, 5, 1280, 960}},
      {{5, 7, 20, 30}, true, {20, 19, 32, 48}},
      {{-10, -10, 0, 0}, true, {10, 5, 2, 2}},
      {{639, 479, 900, 900}, true, {1288, 963, 2, 2}},
      {{700, 0, 800, 10}, false, {}},
      {{10, 10, 9, 9}, false, {}},
  };
  for (const RectCase& c : cases) {
    Rect r;
    EXPECT_EQ(hostcommon::TargetRect(canvas.target, g, c.box, r), c.onTarget) << c.box.x0 << ", " << c.box.y0;
    // With nothing on the target only the returned false counts, and r is not looked at.
    if (c.onTarget) {
      EXPECT_EQ(r, c.expected) << c.box.x0 << ", " << c.box.y0;
    }
  }
}

}  // namespace
