#include <gtest/gtest.h>

#include <array>
#include <string>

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

TEST(Mouse, CloseButtonIsAPressOnQuit) {
  pixtest::EditorRun run;
  run.host.Close();
  const Regs r = Call(3);
  EXPECT_EQ(r.bx, 1);
  EXPECT_TRUE(8 < r.cx && r.cx < 72 && 96 < r.dx && r.dx < 112);
}

}  // namespace
