#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "machine/display.h"
#include "machine/mouse.h"
#include "tests/support/harness.h"

namespace {

struct Regs {
  int16_t ax, bx, cx, dx;
};

Regs Call(int16_t ax, int16_t bx = 0, int16_t cx = 0, int16_t dx = 0) {
  Regs r{ax, bx, cx, dx};
  machine::CallMouse(r.ax, r.bx, r.cx, r.dx);
  return r;
}

TEST(Mouse, AbsentDriverHandsRegistersBack) {
  pixtest::EditorRun run;
  run.host.pointerAvailable = false;
  const Regs r = Call(0, 7, 8, 9);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.bx, 7);
  EXPECT_EQ(r.cx, 8);
  EXPECT_EQ(r.dx, 9);
}

TEST(Mouse, ResetAnswersPresentAndRestoresDefaults) {
  pixtest::EditorRun run;
  Call(7, 0, 10, 20);
  Call(4, 0, 15, 15);
  Call(1);
  const Regs r = Call(0, 0, 123, 456);
  EXPECT_EQ(r.ax, -1);
  EXPECT_EQ(r.bx, 3);
  EXPECT_EQ(r.cx, 123);  // not touched by the reset
  EXPECT_FALSE(machine::mouse::Shown());
  EXPECT_EQ(machine::mouse::X(), 320);
  EXPECT_EQ(machine::mouse::Y(), 240);
  // The default ranges are back: a move to the far corner is not clamped to 20.
  Call(4, 0, 639, 479);
  EXPECT_EQ(machine::mouse::X(), 639);
  EXPECT_EQ(machine::mouse::Y(), 479);
}

TEST(Mouse, RangesClampSetAndReportedPositions) {
  pixtest::EditorRun run;
  Call(7, 0, 0, 639);
  Call(8, 0, 450, 0);  // minimum and maximum in either order
  Call(4, 0, 700, 470);
  EXPECT_EQ(machine::mouse::X(), 639);
  EXPECT_EQ(machine::mouse::Y(), 450);
  run.host.Move(-5, 479);
  const Regs r = Call(3);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.dx, 450);
}

TEST(Mouse, EveryEventReachesItsOwnPoll) {
  pixtest::EditorRun run;
  // A quick click and a move between two polls of the program.
  run.host.Move(10, 11);
  run.host.Down(1);
  run.host.Up(1);
  run.host.Down(2);
  run.host.Down(1);
  const Regs first = Call(3, 99, 99, 99);
  const Regs second = Call(3);
  const Regs third = Call(3);
  const Regs fourth = Call(3);
  const Regs fifth = Call(3);
  EXPECT_EQ(first.ax, 3);
  EXPECT_EQ(first.bx, 0);
  EXPECT_EQ(first.cx, 10);
  EXPECT_EQ(first.dx, 11);
  EXPECT_EQ(second.bx, 1);
  EXPECT_EQ(third.bx, 0);
  EXPECT_EQ(fourth.bx, 2);
  EXPECT_EQ(fifth.bx, 3);
}

TEST(Mouse, ButtonsStayDownAcrossAReset) {
  pixtest::EditorRun run;
  run.host.Press(30, 40);
  Call(3);
  Call(3);
  Call(0);
  run.host.Idle();
  const Regs r = Call(3);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 320);  // the reset moved the pointer home
}

TEST(Mouse, SetPositionHoldsUntilTheNextMotion) {
  pixtest::EditorRun run;
  Call(4, 0, 200, 100);
  run.host.Idle();
  EXPECT_EQ(Call(3).cx, 200);
  run.host.Move(5, 6);
  EXPECT_EQ(Call(3).cx, 5);
}

TEST(Mouse, TextPointerAndShowLeaveRegistersAlone) {
  pixtest::EditorRun run;
  const Regs text = Call(10, 0, -1, 0x7700);
  EXPECT_EQ(text.ax, 10);
  EXPECT_EQ(text.bx, 0);
  EXPECT_EQ(text.cx, -1);
  EXPECT_EQ(text.dx, 0x7700);
  const Regs show = Call(1, 4, 5, 6);
  EXPECT_EQ(show.bx, 4);
  EXPECT_TRUE(machine::mouse::Shown());
}

machine::InputEvent Event(machine::InputEvent::Kind kind, int button = 0, int x = 0, int y = 0) {
  machine::InputEvent event;
  event.kind = kind;
  event.button = button;
  event.x = x;
  event.y = y;
  return event;
}

// While the pointer is hidden only its state is kept: what changes then
// reaches no poll of its own, and waits behind what changed while it was
// shown as one change.
TEST(Mouse, WhileHiddenOnlyTheStateIsKept) {
  using Kind = machine::InputEvent::Kind;
  using machine::mouse::Enqueue;
  pixtest::EditorRun run;
  Call(0);
  Enqueue(Event(Kind::kButtonDown, 1));
  Enqueue(Event(Kind::kButtonUp, 1));
  Enqueue(Event(Kind::kButtonDown, 2));
  Enqueue(Event(Kind::kMotion, 0, 50, 60));
  Enqueue(Event(Kind::kTick));
  EXPECT_EQ(machine::mouse::QueuedEvents(), 0u);
  EXPECT_EQ(machine::mouse::Buttons(), 2);
  EXPECT_EQ(machine::mouse::X(), 50);

  Call(1);
  Enqueue(Event(Kind::kButtonUp, 2));
  Enqueue(Event(Kind::kButtonDown, 1));
  Call(0);
  Enqueue(Event(Kind::kButtonUp, 1));
  Enqueue(Event(Kind::kMotion, 0, 70, 80));
  Enqueue(Event(Kind::kButtonDown, 4));
  Enqueue(Event(Kind::kButtonDown, 1));
  Enqueue(Event(Kind::kButtonUp, 4));
  Call(1);
  EXPECT_EQ(machine::mouse::QueuedEvents(), 3u);
  EXPECT_EQ(Call(3).bx, 0);
  EXPECT_EQ(Call(3).bx, 1);
  const Regs folded = Call(3);
  EXPECT_EQ(folded.bx, 1);
  EXPECT_EQ(folded.cx, 70);
  EXPECT_EQ(folded.dx, 80);
  run.host.Idle();
  EXPECT_EQ(Call(3).bx, 1);
}

// A click's release still queued when the pointer is hidden, with a move made
// after it: a position set afterwards holds, and the release is still seen.
TEST(Mouse, SetPositionOutranksMotionsQueuedBeforeIt) {
  using Kind = machine::InputEvent::Kind;
  using machine::mouse::Enqueue;
  pixtest::EditorRun run;
  Call(1);
  Enqueue(Event(Kind::kButtonDown, 1, 40, 72));
  Enqueue(Event(Kind::kButtonUp, 1));
  EXPECT_EQ(Call(3).bx, 1);
  Call(0);
  Enqueue(Event(Kind::kMotion, 0, 243, 140));
  Call(4, 0, 40, 72);
  Call(1);
  const Regs released = Call(3);
  EXPECT_EQ(released.bx, 0);
  EXPECT_EQ(released.cx, 40);
  EXPECT_EQ(released.dx, 72);
  EXPECT_EQ(Call(3).cx, 40);
  EXPECT_EQ(machine::mouse::QueuedEvents(), 0u);
  Enqueue(Event(Kind::kMotion, 0, 5, 6));
  EXPECT_EQ(Call(3).cx, 5);
}

// The editor does not poll the pointer during a LOAD or SAVE, so clicks made
// at the prompt are lost; a button still held afterwards is down.
TEST(Mouse, ClicksAtAPromptAreNotActedOnAfterwards) {
  {
    SCOPED_TRACE("QUIT clicked at the SAVE prompt");
    pixtest::EditorRun run;
    run.host.Click(40, 72);
    run.host.Click(40, 104);
    run.host.Type("pic\r");
    EXPECT_EQ(run.Run(), headless::kScriptDry);
    EXPECT_EQ(pixtest::ReadFile(run.drive + "/PIC"), std::string(1400, 60));
    EXPECT_EQ(run.out, "");  // no farewell banner
  }
  {
    SCOPED_TRACE("a cell clicked at the LOAD prompt");
    pixtest::EditorRun run;
    run.host.Click(615, 137);  // colour 4
    run.host.Click(40, 40);
    run.host.Click(200, 100);  // cell (5, 5)
    run.host.Key(27);
    EXPECT_EQ(run.Run(), headless::kScriptDry);
    EXPECT_EQ(editor::currentColour, 4);
    EXPECT_EQ(editor::IconImage, (std::array<int16_t, editor::kCellCount + 1>{}));
    EXPECT_EQ(machine::display::PixelAt(200, 100), 0);
  }
  {
    SCOPED_TRACE("the button held through SAVE");
    pixtest::EditorRun run;
    run.host.Press(40, 72);
    run.host.Type("a\rb\r");
    EXPECT_EQ(run.Run(), headless::kScriptDry);
    EXPECT_EQ(pixtest::ReadFile(run.drive + "/A").size(), 1400u);
    EXPECT_EQ(pixtest::ReadFile(run.drive + "/B").size(), 1400u);
  }
}

// What one poll of function 3 answers.
struct Answer {
  int bx, cx, dx;
  bool operator==(const Answer&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << "{" << a.bx << ", " << a.cx << ", " << a.dx << "}";
}

// The middle of grid cell (row, column), and the state of a poll there.
int CellX(int column) { return 145 + 11 * column; }
int CellY(int row) { return 42 + 11 * row; }
Answer At(int bx, int row, int column) { return {bx, CellX(column), CellY(row)}; }

// Polls as the editor's loop does: function 3 until nothing is left, and
// after each answer with the left button alone the paint's pointer calls
// (hidden by a reset, put back at the press, shown).
std::vector<Answer> PollLikeTheEditor(const headless::HeadlessHost& host) {
  std::vector<Answer> answers;
  Call(1);
  while (!host.script.empty() || machine::mouse::QueuedEvents() != 0) {
    const Regs r = Call(3);
    answers.push_back({r.bx, r.cx, r.dx});
    if (r.bx == 1) {
      Call(0);
      Call(4, 0, r.cx, r.dx);
      Call(1);
    }
  }
  return answers;
}

// Events that reach the program together, as a busy program or a fast mouse
// has them: every one reaches its own poll, in order, and every position the
// left button was held at paints its cell, however many came in one go.
TEST(Mouse, EventsThatComeTogetherEachReachAPollAndPaint) {
  using Host = headless::HeadlessHost;
  struct Case {
    const char* name;
    std::function<void(Host&)> script;
    std::vector<Answer> answers;
    std::vector<std::pair<int, int>> painted;  // (row, column)
  };
  const std::vector<Case> cases = {
      {"a press and moves together",
       [](Host& h) {
         h.Together([&] {
           h.Move(CellX(10), CellY(3));
           h.Down();
           h.Move(CellX(11), CellY(3));
           h.Move(CellX(12), CellY(3));
         });
       },
       {At(0, 3, 10), At(1, 3, 10), At(1, 3, 11), At(1, 3, 12)},
       {{3, 10}, {3, 11}, {3, 12}}},
      {"moves together after a press",
       [](Host& h) {
         h.Press(CellX(10), CellY(3));
         h.Together([&] {
           h.Move(CellX(11), CellY(4));
           h.Move(CellX(12), CellY(5));
           h.Move(CellX(13), CellY(5));
         });
       },
       {At(0, 3, 10), At(1, 3, 10), At(1, 4, 11), At(1, 5, 12), At(1, 5, 13)},
       {{3, 10}, {4, 11}, {5, 12}, {5, 13}}},
      {"a release and a new press among them",
       [](Host& h) {
         h.Press(CellX(10), CellY(3));
         h.Together([&] {
           h.Move(CellX(11), CellY(3));
           h.Up();
           h.Move(CellX(12), CellY(3));
           h.Move(CellX(13), CellY(3));
           h.Down();
           h.Move(CellX(14), CellY(3));
         });
       },
       {At(0, 3, 10), At(1, 3, 10), At(1, 3, 11), At(0, 3, 11), At(0, 3, 12), At(0, 3, 13), At(1, 3, 13), At(1, 3, 14)},
       {{3, 10}, {3, 11}, {3, 13}, {3, 14}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      pixtest::EditorRun run;
      c.script(run.host);
      EXPECT_EQ(PollLikeTheEditor(run.host), c.answers);
    }
    pixtest::EditorRun run;
    run.host.Click(610, 50 + 20 * 9);  // colour 9
    c.script(run.host);
    EXPECT_EQ(run.Run(), headless::kScriptDry);
    std::vector<std::pair<int, int>> stored, shown;
    for (int row = 1; row <= editor::kGridRows; ++row) {
      for (int column = 1; column <= editor::kGridColumns; ++column) {
        if (editor::IconImage[static_cast<size_t>(editor::CellIndex(row, column))] != 0)
          stored.push_back({row, column});
        if (machine::display::PixelAt(CellX(column), CellY(row)) != 0) shown.push_back({row, column});
      }
    }
    EXPECT_EQ(stored, c.painted);
    EXPECT_EQ(shown, c.painted);
    for (auto [row, column] : c.painted)
      EXPECT_EQ(editor::IconImage[static_cast<size_t>(editor::CellIndex(row, column))], 9);
  }
}

// A move that came with the click on SAVE, before the prompt hid the
// pointer, keeps its poll after the prompt: the arrow goes where the mouse
// was, and the button held there acts as a held button does (here, off
// every region, nothing). The release then reaches its poll.
TEST(Mouse, MoveThatCameWithTheClickOnSaveIsAnsweredAfterThePrompt) {
  pixtest::EditorRun run;
  run.host.Together([&] {
    run.host.Move(40, 72);
    run.host.Down();
    run.host.Move(100, 73);
    run.host.Up();
  });
  run.host.Type("pic\r");
  EXPECT_EQ(run.Run(), headless::kScriptDry);
  EXPECT_EQ(pixtest::ReadFile(run.drive + "/PIC").size(), 1400u);
  EXPECT_TRUE(machine::mouse::Shown()) << "a second prompt";
  EXPECT_EQ(machine::mouse::CallCount(0), 2);  // the start-up test and one SAVE
  EXPECT_EQ(machine::mouse::X(), 100);
  EXPECT_EQ(machine::mouse::Y(), 73);
  EXPECT_EQ(machine::mouse::Buttons(), 0);
}

TEST(Mouse, CloseButtonIsAPressOnQuit) {
  pixtest::EditorRun run;
  run.host.Close();
  const Regs r = Call(3);
  EXPECT_EQ(r.bx, 1);
  EXPECT_TRUE(8 < r.cx && r.cx < 72 && 96 < r.dx && r.dx < 112);
}

}  // namespace
