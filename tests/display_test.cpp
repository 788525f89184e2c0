/*
 * Checks the display layer's drawing, cursor, scrolling and text output by calling machine
 * functions and reading back pixels, cursor position or terminal output. Each test, or each
 * FailureOf call, creates its own EditorRun, which has to stay alive while the machine calls run.
 * Graphics tests then enter graphics mode before drawing and compare single pixels with PixelAt or
 * whole text cells with CellShows. Rejected arguments are tested through FailureOf, which turns a
 * thrown machine::Failure into a number.
 */
#include <gtest/gtest.h>

#include "machine/display.h"
#include "machine/error.h"
#include "machine/font.h"
#include "tests/support/harness.h"

namespace {

namespace display = machine::display;
using machine::display::PixelAt;

// Runs body on a fresh graphics screen and returns the error number it
// failed with, or 0.
int FailureOf(const std::function<void()>& body, bool graphics = true, bool windowOpens = true) {
  pixtest::EditorRun run;
  // Set before graphics mode is entered, so that the window setting already applies when the mode
  // change happens here or in body.
  run.host.windowOpens = windowOpens;
  if (graphics) run.EnterGraphics();
  try {
    // Only machine::Failure becomes a return value; another exception type leaves this function
    // and fails the calling test.
    body();
  } catch (const machine::Failure& failure) {
    return failure.number;
  }
  return 0;
}

// Whether the 8x16 text cell at row, column shows code's glyph in colour.
bool CellShows(int row, int column, uint8_t code, int colour) {
  // Rows and columns count from 1, so row 2, column 1 starts at pixel (0, 16). The top bit of each
  // glyph byte is the leftmost pixel. Clear bits must read 0, so leftovers from earlier drawing
  // also fail the check.
  const uint8_t* glyph = machine::font::Glyph(code);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int expected = (glyph[y] & (0x80 >> x)) ? colour : 0;
      if (PixelAt((column - 1) * 8 + x, (row - 1) * 16 + y) != expected) return false;
    }
  }
  return true;
}

TEST(Display, LinesClipToTheScreen) {
  pixtest::EditorRun run;
  run.EnterGraphics();
  machine::DrawLine(1, 20, 640, 20);
  machine::DrawLine(100, 20, 100, 480);
  machine::SetPixel(700, 10);
  machine::DrawLine(-50, -5, 700, -5);
  EXPECT_EQ(PixelAt(0, 20), 0);
  for (int x = 1; x < 640; ++x) ASSERT_EQ(PixelAt(x, 20), 15) << x;
  for (int y = 20; y < 480; ++y) ASSERT_EQ(PixelAt(100, y), 15) << y;
  long lit = 0;
  for (uint8_t p : pixtest::Screen()) lit += p != 0;
  // The horizontal line lights x 1..639, 639 pixels, and the vertical one y 20..479, 460 pixels.
  // They share (100, 20), which leaves 459 new ones. The total also proves that the off-screen
  // pixel and line lit nothing elsewhere.
  EXPECT_EQ(lit, 639 + 459);
}

TEST(Display, DiagonalLineIncludesBothEnds) {
  pixtest::EditorRun run;
  run.EnterGraphics();
  machine::SetColour(4);
  machine::DrawLine(10, 10, 14, 12);
  EXPECT_EQ(PixelAt(10, 10), 4);
  EXPECT_EQ(PixelAt(14, 12), 4);
  // A line whose ends coincide still draws its one pixel.
  machine::DrawLine(3, 3, 3, 3);
  EXPECT_EQ(PixelAt(3, 3), 4);
}

struct FailureCase {
  const char* what;
  std::function<void()> body;
  // 0 means that body must succeed.
  int expected;
};

TEST(Display, FailuresAreIllegalFunctionCalls) {
  const std::vector<FailureCase> cases = {
      {"colour 16", [] { machine::SetColour(16); }, machine::kIllegalFunctionCall},
      {"colour -1", [] { machine::SetColour(-1); }, machine::kIllegalFunctionCall},
      {"colour 15", [] { machine::SetColour(15); }, 0},
      {"row 30", [] { machine::PlaceCursor(30, 1); }, 0},
      {"row 31", [] { machine::PlaceCursor(31, 1); }, machine::kIllegalFunctionCall},
      {"row 0", [] { machine::PlaceCursor(0, 1); }, machine::kIllegalFunctionCall},
      {"column 0", [] { machine::PlaceCursor(1, 0); }, machine::kIllegalFunctionCall},
      {"column 81", [] { machine::PlaceCursor(1, 81); }, machine::kIllegalFunctionCall},
      {"column 80", [] { machine::PlaceCursor(1, 80); }, 0},
      {"visible 2", [] { machine::PlaceCursor(1, 1, 2); }, machine::kIllegalFunctionCall},
      {"mode 3", [] { machine::SetScreenMode(3); }, machine::kIllegalFunctionCall},
  };
  // Every case runs on a new screen, so a colour or cursor set by one can't affect the next.
  for (const FailureCase& c : cases) EXPECT_EQ(FailureOf(c.body), c.expected) << c.what;

  // In text mode: 0..31 are colours, and there is nothing to draw on.
  EXPECT_EQ(FailureOf([] { machine::SetColour(31); }, false), 0);
  EXPECT_EQ(FailureOf([] { machine::SetColour(32); }, false), machine::kIllegalFunctionCall);
  EXPECT_EQ(FailureOf([] { machine::DrawLine(0, 0, 1, 1); }, false), machine::kIllegalFunctionCall);
  EXPECT_EQ(FailureOf([] { machine::SetPixel(0, 0); }, false), machine::kIllegalFunctionCall);
  EXPECT_EQ(FailureOf([] { machine::PlaceCursor(25, 1); }, false), 0);
  EXPECT_EQ(FailureOf([] { machine::PlaceCursor(26, 1); }, false), machine::kIllegalFunctionCall);
}

TEST(Display, GraphicsModeFailsWithoutAWindow) {
  // The mode change sits in body because FailureOf calls EnterGraphics outside its try block,
  // where a failure would not be turned into a number.
  EXPECT_EQ(FailureOf([] { machine::SetScreenMode(12); }, false, false), machine::kIllegalFunctionCall);
}

TEST(Display, ModeChangeLeavesTwentyNineRowWindowThatScrollsPixels) {
  pixtest::EditorRun run;
  machine::SetScreenMode(12);
  EXPECT_EQ(display::WindowTop(), 1);
  EXPECT_EQ(display::WindowBottom(), 29);
  machine::SetPixel(5, 16);           // row 2 of the text grid
  machine::SetPixel(5, 29 * 16 + 3);  // row 30, outside the window
  machine::PlaceCursor(29, 1);
  // PrintText ends the line after the text, which pushes the cursor past row 29 and scrolls the
  // window by 16 pixels.
  machine::PrintText("A");
  // Rows 1..29 moved up: the pixel of row 2 is now in row 1, "A" in row 28.
  EXPECT_EQ(PixelAt(5, 0), 15);
  EXPECT_EQ(PixelAt(5, 16), 0);
  EXPECT_TRUE(CellShows(28, 1, 'A', 15));
  EXPECT_EQ(PixelAt(5, 29 * 16 + 3), 15);  // row 30 stays
  EXPECT_EQ(display::CursorRow(), 29);
  EXPECT_EQ(display::CursorColumn(), 1);
}

TEST(Display, FullWindowScrollsOnlyFromTheLastRow) {
  pixtest::EditorRun run;
  run.EnterGraphics();
  // After EnterGraphics the window reaches row 30, so "B" on row 29 just moves the cursor down.
  // "C" on row 30 then scrolls both up one row.
  machine::PlaceCursor(29, 1);
  machine::PrintText("B");
  EXPECT_EQ(display::CursorRow(), 30);
  EXPECT_TRUE(CellShows(29, 1, 'B', 15));
  machine::PrintText("C");
  EXPECT_TRUE(CellShows(28, 1, 'B', 15));
  EXPECT_TRUE(CellShows(29, 1, 'C', 15));
  EXPECT_TRUE(CellShows(30, 1, ' ', 15));
  EXPECT_EQ(display::CursorRow(), 30);
  EXPECT_EQ(display::CursorColumn(), 1);
}

TEST(Display, TextWrapsAtColumnEighty) {
  pixtest::EditorRun run;
  run.EnterGraphics();
  machine::PlaceCursor(1, 20);
  // Columns 20 to 59 hold the text, so it fits on row 1.
  machine::PrintText(std::string(40, 'x'));
  EXPECT_TRUE(CellShows(1, 20, 'x', 15));
  EXPECT_TRUE(CellShows(1, 59, 'x', 15));
  EXPECT_EQ(display::CursorRow(), 2);
  EXPECT_EQ(display::CursorColumn(), 1);

  // A text longer than the rest of its row starts on the next one.
  machine::PlaceCursor(5, 70);
  // Starting at column 70, 20 characters would end at column 89, so the whole text moves to row 6.
  machine::PrintText(std::string(20, 'y'));
  EXPECT_TRUE(CellShows(5, 70, ' ', 15));
  EXPECT_TRUE(CellShows(6, 1, 'y', 15));
  EXPECT_TRUE(CellShows(6, 20, 'y', 15));
  EXPECT_EQ(display::CursorRow(), 7);

  // Eighty characters fill the row once; the pending wrap and the line end
  // make a single line end.
  machine::PlaceCursor(10, 1);
  machine::PrintText(std::string(80, 'z'));
  EXPECT_TRUE(CellShows(10, 80, 'z', 15));
  EXPECT_TRUE(CellShows(11, 1, ' ', 15));
  EXPECT_EQ(display::CursorRow(), 11);

  // 81 characters from column 1: the last one wraps into the next row.
  machine::PlaceCursor(12, 1);
  machine::PrintText(std::string(81, 'w'));
  EXPECT_TRUE(CellShows(13, 1, 'w', 15));
  EXPECT_EQ(display::CursorRow(), 14);
}

TEST(Display, TextCellsEraseTheirBackground) {
  pixtest::EditorRun run;
  run.EnterGraphics();
  machine::SetColour(9);
  machine::DrawLine(0, 0, 7, 0);
  machine::PrintText(" ");
  EXPECT_TRUE(CellShows(1, 1, ' ', 9));
  // The previous print ended its line, so the cursor must return to reach the same cell.
  machine::PlaceCursor(1, 1);
  machine::PrintText(machine::Chr(219));
  EXPECT_TRUE(CellShows(1, 1, 219, 9));
}

TEST(Display, TextModeWritesTheTerminal) {
  pixtest::EditorRun run;
  machine::SetScreenMode(0);
  machine::PrintText("hello");
  machine::PrintText("");
  machine::PrintText(machine::Chr(16));
  // The empty text still yields a line end, and code 16 comes out as a three-byte UTF-8 character.
  EXPECT_EQ(run.out, "hello\n\n\xE2\x96\xBA\n");
  EXPECT_EQ(display::TextCharAt(1, 1), 'h');
}

}  // namespace
