/*
 * Runs the whole editor on the headless host and checks what comes out: the exit status, the
 * captured text, the window's state and pixels of the work screen. Input is queued on the host
 * before Run is called, and results are read while the EditorRun still stands, since its
 * destructor resets the machine.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "machine/display.h"
#include "machine/mouse.h"
#include "machine/run.h"
#include "tests/support/harness.h"

namespace {

using machine::display::PixelAt;

TEST(Startup, WithoutDriverPrintsMessageAndExitsOne) {
  pixtest::EditorRun run;
  run.host.pointerAvailable = false;
  EXPECT_EQ(run.Run(), 1);
  EXPECT_EQ(run.out, "Microsoft muis NOT found\n");
  EXPECT_EQ(run.host.windowsOpened, 0);
}

TEST(Startup, QuitPrintsBannerAndExitsZero) {
  pixtest::EditorRun run;
  // Queued before the run: this click ends the editor with 0, where an empty script would end it
  // with kScriptDry.
  run.host.Click(40, 104);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.out, "Thank you for using PIXLOOM ICON EDITOR\n\n");
  EXPECT_FALSE(run.host.windowOpen);
}

// The display going away ends the run wherever the program waits: files
// closed, the window gone, one line on standard error and a status of its
// own; no farewell, and nothing half typed is saved.
TEST(Startup, ALostDisplayEndsTheRunWithItsOwnStatus) {
  struct Moment {
    const char* name;
    std::function<void(headless::HeadlessHost&)> before;
  };
  const Moment moments[] = {
      {"waiting in the editor loop", [](headless::HeadlessHost& host) { host.Move(300, 300); }},
      {"painting with the button held",
       [](headless::HeadlessHost& host) {
         host.Press(200, 100);
         host.Idle(2);
       }},
      {"at the SAVE prompt, a name half typed",
       [](headless::HeadlessHost& host) {
         host.Click(40, 72);
         host.Type("keep");
       }},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    pixtest::EditorRun run;
    moment.before(run.host);
    run.host.LoseDisplay();
    run.host.Click(40, 104);  // never reached: nothing after the loss is taken
    EXPECT_EQ(run.Run(), machine::kDisplayLostStatus);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "pixloom: lost the connection to the display (scripted)\n");
    EXPECT_FALSE(run.host.windowOpen);
    // What is left is the click queued after the loss; a smaller count would mean the run went on
    // taking input.
    EXPECT_EQ(run.host.script.size(), 3u);
    EXPECT_TRUE(std::filesystem::is_empty(run.drive));
  }
}

TEST(Startup, WorkScreenPixels) {
  pixtest::EditorRun run;
  EXPECT_EQ(run.Run(), headless::kScriptDry);
  // Points on both sides of an edge catch a shift of one pixel: in row 20 column 0 is 0 and column
  // 1 is 15.
  EXPECT_EQ(PixelAt(0, 20), 0);
  EXPECT_EQ(PixelAt(1, 20), 15);
  EXPECT_EQ(PixelAt(639, 20), 15);
  EXPECT_EQ(PixelAt(100, 479), 15);
  EXPECT_EQ(PixelAt(150, 47), 15);
  EXPECT_EQ(PixelAt(590, 432), 15);
  EXPECT_EQ(PixelAt(151, 48), 0);
  EXPECT_EQ(PixelAt(601, 67), 0);
  EXPECT_EQ(PixelAt(601, 68), 1);
  EXPECT_EQ(PixelAt(629, 367), 15);
  EXPECT_EQ(PixelAt(600, 200), 15);
}

}  // namespace
