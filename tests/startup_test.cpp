/*
 * Starts the whole editor on the headless host and checks its exit status, its printed text, its
 * window and some pixels of the opening screen. Each test builds its own EditorRun, prepares the
 * host before Run, and reads the results afterwards.
 */
#include <gtest/gtest.h>

#include "machine/display.h"
#include "machine/mouse.h"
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
  run.host.Click(40, 104);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.out, "Thank you for using PIXLOOM ICON EDITOR\n\n");
  EXPECT_FALSE(run.host.windowOpen);
}

TEST(Startup, WorkScreenPixels) {
  pixtest::EditorRun run;
  // With no input scripted, the run ends once the editor asks for some, and the framebuffer keeps
  // the screen drawn until then.
  EXPECT_EQ(run.Run(), headless::kScriptDry);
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
