// What reaches the window and when: the changed boxes handed to the host,
// frames shown only between operations, and waits that block while idle.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <span>
#include <vector>

#include "editor/editor.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/host.h"
#include "machine/mouse.h"
#include "machine/presenter.h"
#include "tests/support/harness.h"

namespace machine {
void PrintTo(const Box& b, std::ostream* os) {
  *os << "(" << b.x0 << "," << b.y0 << ")-(" << b.x1 << "," << b.y1 << ")";
}
}  // namespace machine

namespace {

using machine::Box;
using machine::kWaitForever;
using machine::clock::Clock;
using machine::display::PixelAt;
using machine::presenter::kFrameMs;

std::vector<Box> ChangedNow() {
  const auto changed = machine::display::Changed();
  return {changed.begin(), changed.end()};
}

bool Covered(const std::vector<Box>& boxes, int x, int y) {
  return std::any_of(boxes.begin(), boxes.end(),
                     [&](const Box& b) { return b.x0 <= x && x <= b.x1 && b.y0 <= y && y <= b.y1; });
}

// Simulated time: it moves only when a test moves it.
Clock::time_point simulatedNow{};
Clock::time_point SimulatedClock() { return simulatedNow; }

// Installs the simulated clock for one test.
class SimulatedTime {
 public:
  SimulatedTime() {
    simulatedNow = Clock::time_point{} + std::chrono::hours(1);
    machine::clock::Use(SimulatedClock);
  }
  ~SimulatedTime() { machine::clock::Use(nullptr); }
  SimulatedTime(const SimulatedTime&) = delete;
  SimulatedTime& operator=(const SimulatedTime&) = delete;
};

TEST(ChangedBoxes, ACellAndItsPreviewPixelStayApart) {
  pixtest::EditorRun run;
  run.EnterGraphics();
  ASSERT_TRUE(ChangedNow().empty());  // the cleared screen was shown
  editor::PaintCell(5, 7, 4);
  const std::vector<Box> boxes = ChangedNow();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(std::find(boxes.begin(), boxes.end(), Box{217, 92, 226, 101}) != boxes.end());
  EXPECT_TRUE(std::find(boxes.begin(), boxes.end(), Box{27, 305, 27, 305}) != boxes.end());
}

struct MergeCase {
  const char* name;
  std::vector<Box> drawn;  // one horizontal line or pixel each (y0 == y1)
  std::vector<Box> expected;
};

// Named as the case is, in test listings and failures.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

const MergeCase kMergeCases[] = {
    {"LinesBelowEachOtherAreOne", {{10, 10, 19, 10}, {10, 11, 19, 11}, {10, 12, 19, 12}}, {{10, 10, 19, 12}}},
    {"APixelInsideChangesNothing", {{10, 10, 19, 10}, {15, 10, 15, 10}}, {{10, 10, 19, 10}}},
    {"FarPixelsStayTwo", {{0, 0, 0, 0}, {639, 479, 639, 479}}, {{0, 0, 0, 0}, {639, 479, 639, 479}}},
    {"LongLinesApartStayTwo", {{0, 0, 99, 0}, {0, 10, 99, 10}}, {{0, 0, 99, 0}, {0, 10, 99, 10}}},
    // Filling the gap between two boxes grows one until it takes in the other.
    {"AGrownBoxTakesInItsNeighbour",
     {{0, 0, 99, 0},
      {0, 10, 99, 10},
      {0, 1, 99, 1},
      {0, 2, 99, 2},
      {0, 3, 99, 3},
      {0, 4, 99, 4},
      {0, 5, 99, 5},
      {0, 6, 99, 6},
      {0, 7, 99, 7},
      {0, 8, 99, 8},
      {0, 9, 99, 9}},
     {{0, 0, 99, 10}}},
};

class Merging : public ::testing::TestWithParam<MergeCase> {};

TEST_P(Merging, BoxesMergeOnlyWhereThatCostsNoMore) {
  const MergeCase& c = GetParam();
  pixtest::EditorRun run;
  run.EnterGraphics();
  for (const Box& b : c.drawn) machine::DrawLine(b.x0, b.y0, b.x1, b.y1);
  std::vector<Box> boxes = ChangedNow();
  auto order = [](const Box& a, const Box& b) { return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0; };
  std::sort(boxes.begin(), boxes.end(), order);
  EXPECT_EQ(boxes, c.expected);
}

INSTANTIATE_TEST_SUITE_P(ChangedBoxes, Merging, ::testing::ValuesIn(kMergeCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ChangedBoxes, AFullListStillCoversEveryChangedPixel) {
  pixtest::EditorRun run;
  run.EnterGraphics();
  std::vector<std::pair<int, int>> pixels;
  for (int i = 0; i < 40; ++i) pixels.emplace_back((i * 97) % 640, (i * 61) % 480);
  for (auto [x, y] : pixels) machine::SetPixel(x, y);
  const std::vector<Box> boxes = ChangedNow();
  EXPECT_LE(boxes.size(), static_cast<size_t>(machine::display::kMaxChangedBoxes));
  for (auto [x, y] : pixels) EXPECT_TRUE(Covered(boxes, x, y)) << x << "," << y;
}

// A host that keeps a screen of its own and copies into it only what lies
// inside the boxes each present hands it, as the window hosts do: a box list
// that leaves out a changed pixel leaves that pixel old on this screen.
class BoxesOnlyHost : public headless::HeadlessHost {
 public:
  std::vector<uint8_t> shown = std::vector<uint8_t>(640 * 480, 0xFF);
  long badLists = 0;  // too long, or a box off the screen or turned inside out
  void Present(const uint8_t* framebuffer, std::span<const Box> changed,
               const machine::PointerSprite& pointer) override {
    HeadlessHost::Present(framebuffer, changed, pointer);
    badLists += changed.size() > static_cast<size_t>(machine::display::kMaxChangedBoxes);
    for (const Box& b : changed) {
      if (b.x0 < 0 || b.y0 < 0 || b.x1 >= 640 || b.y1 >= 480 || b.x0 > b.x1 || b.y0 > b.y1) {
        ++badLists;
        continue;
      }
      for (int y = b.y0; y <= b.y1; ++y) {
        std::copy(framebuffer + y * 640 + b.x0, framebuffer + y * 640 + b.x1 + 1, shown.begin() + y * 640 + b.x0);
      }
    }
  }
};

// The same drawing every run; frames land after any operation: each look at
// the clock moves it by up to this part of a frame, so a frame falls due at
// a different operation each time, often or after a list of boxes fills.
std::mt19937 drawing;  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same drawing every run, seeded below
int clockStepMs = kFrameMs;
Clock::time_point ClockOfRandomSteps() {
  return simulatedNow += std::chrono::milliseconds(std::uniform_int_distribution<int>(0, clockStepMs)(drawing));
}

TEST(ChangedBoxes, WhatTheBoxesHandOverIsWhatWasDrawn) {
  SimulatedTime time;
  BoxesOnlyHost host;
  pixtest::EditorRun run;
  const machine::InstalledHost installed(&host);
  run.EnterGraphics();
  drawing.seed(25);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a failure must come again
  machine::clock::Use(ClockOfRandomSteps);
  auto pick = [](int low, int high) { return std::uniform_int_distribution<int>(low, high)(drawing); };
  for (int round = 0; round < 6000; ++round) {
    clockStepMs = round < 3000 ? kFrameMs : 1;
    machine::SetColour(pick(0, 15));
    switch (pick(0, 7)) {
      case 0:  // a line across, partly off the screen
        machine::DrawLine(pick(-20, 660), pick(-4, 483), pick(-20, 660), pick(-4, 483));
        break;
      case 1: {  // a short horizontal run
        const int x = pick(-5, 640), y = pick(-2, 481);
        machine::DrawLine(x, y, x + pick(0, 20), y);
        break;
      }
      case 2: machine::SetPixel(pick(-2, 641), pick(-2, 481)); break;
      case 3:  // a filled block, line under line, as a cell or a text is drawn
        for (int x = pick(0, 600), y = pick(0, 440), w = pick(0, 30), h = pick(1, 30), i = 0; i < h; ++i) {
          machine::DrawLine(x, y + i, x + w, y + i);
        }
        break;
      case 4: editor::PaintCell(pick(1, editor::kGridRows), pick(1, editor::kGridColumns), pick(0, 15)); break;
      case 5:  // text, now and then wrapping and scrolling the window
        machine::PlaceCursor(pick(1, 29), pick(1, 80));
        machine::PrintText(machine::Text(static_cast<size_t>(pick(1, 90)), static_cast<char>(pick(33, 126))));
        break;
      case 6:  // a pixel beside the last, as the preview's are
        machine::SetPixel(pick(20, 61), pick(300, 336));
        break;
      default:
        if (pick(0, 40) == 0) {
          for (int index = 1; index <= editor::kCellCount; ++index) {
            editor::IconImage[static_cast<size_t>(index)] = static_cast<int16_t>(pick(0, 15));
          }
          editor::RedrawImage();
        }
    }
  }
  machine::presenter::Flush();
  EXPECT_GT(host.presents, 100);
  EXPECT_EQ(host.badLists, 0);
  EXPECT_TRUE(pixtest::ScreenMatches(host.shown, "boxes-handed-over"));
}

// Every frame shown must show whole cells: each cell's inside one colour, the
// same as its preview pixel. Looked at through a few pixels of each cell,
// which a half-drawn cell (its top lines new, its bottom lines old) fails.
bool WholeCells(const uint8_t* screen) {
  auto at = [screen](int x, int y) { return screen[y * machine::kScreenWidth + x]; };
  for (int row = 1; row <= editor::kGridRows; ++row) {
    for (int column = 1; column <= editor::kGridColumns; ++column) {
      const int left = 140 + 11 * column, top = 37 + 11 * row;
      const uint8_t preview = at(column + 20, row + 300);
      for (auto [dx, dy] : {std::pair{0, 0}, {9, 0}, {0, 9}, {9, 9}, {4, 5}}) {
        if (at(left + dx, top + dy) != preview) return false;
      }
    }
  }
  return true;
}

TEST(Presenting, NoFrameLandsInsideADrawingOperation) {
  SimulatedTime time;
  pixtest::EditorRun run;
  long frames = 0, broken = 0;
  run.host.onPresent = [&](const uint8_t* screen) {
    // Every look at the clock finds a frame due, the most presents there can be.
    simulatedNow += std::chrono::milliseconds(kFrameMs);
    if (machine::display::Mode() == 12 && machine::display::PixelAt(150, 48) == 15) {
      ++frames;
      broken += !WholeCells(screen);
    }
  };
  // Picks, presses and a drag with the button held across a row.
  run.host.Click(615, 58 + 20 * 12);
  run.host.Press(152, 50);
  for (int x = 152; x < 589; x += 3) run.host.Move(x, 50 + (x % 7));
  run.host.Up();
  for (int i = 0; i < 20; ++i) run.host.Click(155 + 11 * i, 60 + 11 * (i % 30));
  EXPECT_EQ(run.Run(), headless::kScriptDry);
  // And a whole picture drawn again, with the clock stepping on every look.
  for (int index = 1; index <= editor::kCellCount; ++index) {
    editor::IconImage[static_cast<size_t>(index)] = static_cast<int16_t>((index * 7) % 16);
  }
  machine::clock::Use([] { return simulatedNow += std::chrono::milliseconds(kFrameMs); });
  editor::RedrawImage();
  machine::presenter::Flush();
  EXPECT_GT(frames, 100);
  EXPECT_EQ(broken, 0) << "of " << frames << " frames";
}

// A host that spends the time each poll asked to wait, so the simulated
// clock runs as a real wait would let it.
class WaitingHost : public headless::HeadlessHost {
 public:
  std::vector<uint8_t> shownScreen;
  WaitingHost() {
    onPresent = [this](const uint8_t* screen) { shownScreen.assign(screen, screen + 640 * 480); };
  }
  void PollInput(std::vector<machine::InputEvent>& out, int timeoutMs, const machine::WakeOn& wake) override {
    simulatedNow += std::chrono::milliseconds(timeoutMs == kWaitForever ? 1000 : timeoutMs);
    HeadlessHost::PollInput(out, timeoutMs, wake);
  }
};

std::vector<int> Timeouts(const headless::HeadlessHost& host) {
  std::vector<int> timeouts;
  for (const auto& wait : host.waits) timeouts.push_back(wait.timeoutMs);
  return timeouts;
}

TEST(Waiting, AnIdlePollBlocksAndAHeldButtonIsAnsweredEachFrame) {
  SimulatedTime time;
  WaitingHost host;
  pixtest::EditorRun run;
  const machine::InstalledHost installed(&host);
  // Outside every region, then held there, then let go.
  host.Move(100, 300);
  host.Idle(2);
  host.Down();
  host.Idle(3);
  host.Up();
  host.Idle(2);
  EXPECT_EQ(run.Run(), headless::kScriptDry);
  const int F = kFrameMs, ever = kWaitForever;
  EXPECT_EQ(Timeouts(host), (std::vector<int>{ever, ever, ever, ever, F, F, F, F, ever, ever, ever}));
  // Each poll of the held button answered it: the loop saw every one.
  EXPECT_EQ(machine::mouse::CallCount(3), 11);
}

TEST(Waiting, AHeldCellIsShownOnceAFrame) {
  SimulatedTime time;
  WaitingHost host;
  pixtest::EditorRun run;
  const machine::InstalledHost installed(&host);
  host.Press(200, 100);
  host.Idle(4);
  EXPECT_EQ(run.Run(), headless::kScriptDry);
  const long presentsBefore = 3;  // the cleared screen, the work screen, the arrow moved
  // The press is shown at once; each repaint of the held cell after it when
  // its frame is due, the poll waiting no longer than that.
  const std::vector<int> timeouts = Timeouts(host);
  for (size_t i = 2; i < timeouts.size(); ++i) EXPECT_EQ(timeouts[i], kFrameMs) << i;
  EXPECT_EQ(host.presents, presentsBefore + 1 + 4);
}

TEST(Waiting, ThePromptWaitsForAKeyWithoutWakingUp) {
  WaitingHost host;
  SimulatedTime time;
  pixtest::EditorRun run;
  const machine::InstalledHost installed(&host);
  host.Click(40, 40);  // LOAD
  host.Idle(3);
  EXPECT_EQ(run.Run(), headless::kScriptDry);
  const std::vector<int> timeouts = Timeouts(host);
  ASSERT_GE(timeouts.size(), 4u);
  for (size_t i = timeouts.size() - 4; i < timeouts.size(); ++i) EXPECT_EQ(timeouts[i], kWaitForever) << i;
  // "FILE NAME: " (in yellow) on the prompt row was shown before the wait.
  long yellow = 0;
  for (int y = 448; y < 464; ++y) {
    for (int x = 152; x < 240; ++x) yellow += host.shownScreen[static_cast<size_t>(y * 640 + x)] == 14;
  }
  EXPECT_GT(yellow, 50);
}

}  // namespace

// Between operations the clock is read less often the faster they come, and
// as often as before once they grow dear.
int clockReads = 0;

TEST(Presenting, AWholeRedrawLooksAtTheClockAFewTimes) {
  SimulatedTime time;
  pixtest::EditorRun run;
  run.EnterGraphics();
  // Each look finds a microsecond gone: the operations come fast.
  machine::clock::Use([] {
    ++clockReads;
    return simulatedNow += std::chrono::microseconds(1);
  });
  clockReads = 0;
  for (int i = 0; i < 10; ++i) editor::RedrawImage();
  EXPECT_LE(clockReads, 40) << "for 10 redraws of " << editor::kCellCount << " cells";
}

TEST(Presenting, DearOperationsAfterCheapOnesStillShowEachFrameInTime) {
  SimulatedTime time;
  pixtest::EditorRun run;
  run.EnterGraphics();
  auto operation = [] {
    machine::DrawLine(0, 0, 10, 0);
    machine::SetColour(3);
  };
  // Cheap operations first, for as long as the reads may grow apart.
  machine::clock::Use([] { return simulatedNow += std::chrono::microseconds(1); });
  for (int i = 0; i < 20000; ++i) operation();
  // Then operations of a millisecond each: a frame is due every 17 of them.
  long ticks = 0;
  machine::clock::Use([] { return simulatedNow; });
  const long presentsBefore = run.host.presents;
  std::vector<long> shownAt;
  for (; ticks < 2000; ++ticks) {
    simulatedNow += std::chrono::milliseconds(1);
    const long presents = run.host.presents;
    operation();
    if (run.host.presents != presents) shownAt.push_back(ticks);
  }
  ASSERT_GT(run.host.presents, presentsBefore);
  // The first frame once they grew dear comes after one run of cheap-sized
  // reads at most, each after it within two reads of its time.
  EXPECT_LE(shownAt.front(), 1024);
  for (size_t i = 1; i < shownAt.size(); ++i) {
    EXPECT_LE(shownAt[i] - shownAt[i - 1], 17 + 2 * 32) << "frame " << i;
  }
}
