/*
 * Checks painting twice over: by calling the drawing functions directly, and by scripting presses
 * on a simulated host and running the editor until that script runs dry. Each test then reads
 * shared global state: the stored image, the current row, column and colour, the pixels of the
 * display and the counts of mouse calls. Rows and columns start at 1, and a painted cell shows up
 * in three places, the image entry, a 10 by 10 block on the grid and one preview pixel. A test
 * that calls a drawing function itself first runs the editor, because the work screen has to be
 * there.
 */
#include <gtest/gtest.h>

#include "editor/editor.h"
#include "machine/display.h"
#include "machine/mouse.h"
#include "tests/support/harness.h"

namespace {

using editor::IconImage;
using machine::display::PixelAt;

// The colour every pixel of cell (row, column) and its preview pixel show,
// or -1 when they disagree.
int CellColour(int row, int column) {
  // Cells repeat every 11 pixels, 10 of inside and 1 of grid line. Cell (1, 1) starts at (151, 48)
  // and ends at (160, 57), so x = 161 and y = 58 are lines.
  const int left = 140 + 11 * column, top = 37 + 11 * row;
  const int colour = PixelAt(left, top);
  for (int y = top; y < top + 10; ++y) {
    for (int x = left; x < left + 10; ++x) {
      if (PixelAt(x, y) != colour) return -1;
    }
  }
  return PixelAt(column + 20, row + 300) == colour ? colour : -1;
}

// A swatch's y, to pick colour i before a test press.
int SwatchY(int i) { return 50 + 20 * i; }

// The index is (row - 1) * 40 + column, so valid cells run from 1 to 1400 and entry 0 of the image
// belongs to no cell.
TEST(Painting, CellIndexRunsRowByRow) {
  EXPECT_EQ(editor::CellIndex(1, 1), 1);
  EXPECT_EQ(editor::CellIndex(1, 40), 40);
  EXPECT_EQ(editor::CellIndex(2, 1), 41);
  EXPECT_EQ(editor::CellIndex(35, 40), 1400);
}

TEST(Painting, PaintCellFillsTheInsideAndThePreviewPixel) {
  pixtest::EditorRun run;
  EXPECT_EQ(run.Run(), headless::kScriptDry);  // the work screen, then no input
  editor::PaintCell(1, 1, 4);
  for (int y = 48; y <= 57; ++y) {
    for (int x = 151; x <= 160; ++x) ASSERT_EQ(PixelAt(x, y), 4) << x << "," << y;
  }
  EXPECT_EQ(PixelAt(21, 301), 4);
  // One pixel beyond each side of the cell, left, right, above and below: the grid lines must keep
  // their colour 15.
  for (auto [x, y] : {std::pair{150, 48}, {161, 48}, {151, 47}, {151, 58}}) EXPECT_EQ(PixelAt(x, y), 15);

  editor::PaintCell(35, 40, 14);
  EXPECT_EQ(CellColour(35, 40), 14);
  EXPECT_EQ(PixelAt(580, 422), 14);
  EXPECT_EQ(PixelAt(589, 431), 14);
  EXPECT_EQ(PixelAt(60, 335), 14);
  EXPECT_EQ(PixelAt(590, 431), 15);
  EXPECT_EQ(PixelAt(589, 432), 15);
  EXPECT_EQ(machine::display::CurrentColour(), 14);
}

TEST(Painting, RedrawImageShowsEveryStoredCell) {
  pixtest::EditorRun run;
  EXPECT_EQ(run.Run(), headless::kScriptDry);
  // The expected screen starts as a copy of the real one, so a redraw that disturbs anything
  // outside the cells and preview fails too.
  std::vector<uint8_t> expected = pixtest::Screen();
  for (int index = 1; index <= editor::kCellCount; ++index) {
    // The inverse of CellIndex: index 41 gives 40 / 40 + 1 = row 2 and 40 % 40 + 1 = column 1.
    const int row = (index - 1) / 40 + 1, column = (index - 1) % 40 + 1;
    // Neighbours get different colours, so a shifted or swapped cell is noticed: one step right
    // adds 7, one row down adds 40 * 7 + 1 = 281, which is 9 modulo 16.
    const auto colour = static_cast<int16_t>((index * 7 + row) % 16);
    IconImage[static_cast<size_t>(index)] = colour;
    for (int y = 37 + 11 * row; y <= 46 + 11 * row; ++y) {
      for (int x = 140 + 11 * column; x <= 149 + 11 * column; ++x)
        expected[static_cast<size_t>(y * 640 + x)] = static_cast<uint8_t>(colour);
    }
    expected[static_cast<size_t>((row + 300) * 640 + column + 20)] = static_cast<uint8_t>(colour);
  }
  // Cell (2, 1) had (41 * 7 + 2) % 16 = 1 from the loop; the change to 9 is made in the image and
  // in the expected screen alike.
  IconImage[41] = 9;
  expected[static_cast<size_t>(302 * 640 + 21)] = 9;
  for (int y = 59; y <= 68; ++y) {
    for (int x = 151; x <= 160; ++x) expected[static_cast<size_t>(y * 640 + x)] = 9;
  }
  editor::RedrawImage();
  EXPECT_TRUE(pixtest::ScreenMatches(expected, "RedrawImage"));
  // The redraw leaves the current cell at the last one it drew, and a later press on a grid line
  // falls back on these values.
  EXPECT_EQ(editor::cellRow, 35);
  EXPECT_EQ(editor::cellColumn, 40);
  EXPECT_EQ(machine::display::CurrentColour(), IconImage[1400]);
}

enum class Effect { kNothing, kColour, kPaint };

struct RegionCase {
  // The buttons value is a sum of held buttons: 1 is the left alone, 3 is the left together with
  // button 2.
  int x, y, buttons;
  Effect effect;
  int value;  // the colour picked, or the cell index painted
};

// Each press comes after colour 5 was picked; painting uses it.
TEST(Loop, RegionBoundaries) {
  // Swatch i answers from y = 48 + 20 * i to 66 + 20 * i, so 67 falls in the gap between swatches
  // 0 and 1, and 366 is the last row of swatch 15. The button regions leave out their border
  // coordinates, such as x = 8 and x = 72. Any combination other than the left button alone does
  // nothing.
  const std::vector<RegionCase> cases = {
      {610, 48, 1, Effect::kColour, 0},   {610, 66, 1, Effect::kColour, 0},   {610, 67, 1, Effect::kNothing, 0},
      {610, 68, 1, Effect::kColour, 1},   {601, 366, 1, Effect::kColour, 15}, {629, 367, 1, Effect::kNothing, 0},
      {600, 200, 1, Effect::kNothing, 0}, {630, 200, 1, Effect::kNothing, 0}, {610, 47, 1, Effect::kNothing, 0},
      {610, 368, 1, Effect::kNothing, 0}, {151, 48, 1, Effect::kPaint, 1},    {589, 431, 1, Effect::kPaint, 1400},
      {150, 100, 1, Effect::kNothing, 0}, {590, 100, 1, Effect::kNothing, 0}, {300, 47, 1, Effect::kNothing, 0},
      {300, 432, 1, Effect::kNothing, 0}, {151, 48, 2, Effect::kNothing, 0},  {151, 48, 3, Effect::kNothing, 0},
      {151, 48, 5, Effect::kNothing, 0},  {610, 68, 3, Effect::kNothing, 0},  {8, 40, 1, Effect::kNothing, 0},
      {72, 40, 1, Effect::kNothing, 0},   {40, 32, 1, Effect::kNothing, 0},   {40, 48, 1, Effect::kNothing, 0},
      {40, 64, 1, Effect::kNothing, 0},   {40, 96, 1, Effect::kNothing, 0},   {40, 112, 1, Effect::kNothing, 0},
      {120, 200, 1, Effect::kNothing, 0},
  };
  for (const RegionCase& c : cases) {
    pixtest::EditorRun run;
    // Colour 5 differs from the starting 0, so a painted cell can be told from an empty one and an
    // unwanted pick from no pick.
    run.host.Click(610, SwatchY(5));
    run.host.Press(c.x, c.y, c.buttons);
    EXPECT_EQ(run.Run(), headless::kScriptDry);
    const std::string where =
        "press (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ") buttons " + std::to_string(c.buttons);
    int painted = 0;
    // Ends with the highest painted index, or 0 for none, which no cell uses.
    for (int index = 1; index <= editor::kCellCount; ++index) {
      if (IconImage[static_cast<size_t>(index)] != 0) painted = index;
    }
    switch (c.effect) {
      case Effect::kNothing:
        EXPECT_EQ(editor::currentColour, 5) << where;
        EXPECT_EQ(painted, 0) << where;
        EXPECT_EQ(machine::mouse::CallCount(0), 1) << where;  // only the start-up test
        break;
      case Effect::kColour: EXPECT_EQ(editor::currentColour, c.value) << where; break;
      case Effect::kPaint:
        EXPECT_EQ(painted, c.value) << where;
        EXPECT_EQ(CellColour((c.value - 1) / 40 + 1, (c.value - 1) % 40 + 1), 5) << where;
        break;
    }
  }
}

struct LineCase {
  int x, y;
  int row, column;  // the cell painted after (5, 7)
};

TEST(Loop, PressOnGridLinesKeepsTheLastMatch) {
  const std::vector<LineCase> cases = {
      {167, 63, 2, 2},  // inside cell (2, 2)
      {167, 58, 5, 2},  // on the line y = 58: row 5 stays
      {161, 58, 5, 7},  // where two lines cross: cell (5, 7) again
      {161, 63, 2, 7},  // on the line x = 161: column 7 stays
  };
  for (const LineCase& c : cases) {
    pixtest::EditorRun run;
    run.host.Click(610, SwatchY(3));
    run.host.Click(140 + 11 * 7 + 5, 37 + 11 * 5 + 5);  // cell (5, 7)
    // A second colour shows that the press itself painted, even where it lands on cell (5, 7)
    // again, which already holds 3.
    run.host.Click(610, SwatchY(12));
    run.host.Press(c.x, c.y);
    EXPECT_EQ(run.Run(), headless::kScriptDry);
    EXPECT_EQ(editor::cellRow, c.row);
    EXPECT_EQ(editor::cellColumn, c.column);
    EXPECT_EQ(IconImage[static_cast<size_t>(editor::CellIndex(c.row, c.column))], 12);
    EXPECT_EQ(CellColour(c.row, c.column), 12);
  }
}

TEST(Loop, PressOnLinesAfterARedrawUsesTheLastRowAndColumn) {
  pixtest::EditorRun run;
  EXPECT_EQ(run.Run(), headless::kScriptDry);
  editor::RedrawImage();  // as a load does
  run.host.Click(610, SwatchY(6));
  run.host.Press(200, 58);  // line y = 58, inside column 5
  run.host.Up();
  run.host.Press(161, 100);  // line x = 161, inside row 5
  // Running the loop alone keeps the row and column the redraw left, (35, 40), for the first press
  // to use.
  EXPECT_EQ(run.Run(editor::EditorLoop), headless::kScriptDry);
  // The first press matches column 5 (x 195 to 204) and keeps row 35. The second matches row 5 (y
  // 92 to 101) and keeps column 5 from the first.
  EXPECT_EQ(IconImage[static_cast<size_t>(editor::CellIndex(35, 5))], 6);
  EXPECT_EQ(IconImage[static_cast<size_t>(editor::CellIndex(5, 5))], 6);
}

TEST(Loop, FirstPressOnAnInnerLineIsIgnored) {
  pixtest::EditorRun run;
  run.host.Press(161, 100);  // no column matched yet
  run.host.Idle(3);
  EXPECT_EQ(run.Run(), headless::kScriptDry);
  // Copied now, since the second run draws on the same display.
  const std::vector<uint8_t> after = pixtest::Screen();
  pixtest::EditorRun fresh;
  EXPECT_EQ(fresh.Run(), headless::kScriptDry);
  EXPECT_TRUE(pixtest::ScreenMatches(after, "FirstPressOnLine"));
  for (int16_t entry : IconImage) EXPECT_EQ(entry, 0);
}

TEST(Loop, PaintHidesByResetThenRestoresThePointerAtThePress) {
  pixtest::EditorRun run;
  run.host.Click(610, SwatchY(2));
  run.host.Press(300, 200);
  EXPECT_EQ(run.Run(), headless::kScriptDry);
  // Function 0 hides the pointer but also sends it to (320, 240), so the paint needs function 4 to
  // put it back and function 1 to show it.
  EXPECT_EQ(machine::mouse::CallCount(0), 2);  // the start-up test and one hide
  EXPECT_EQ(machine::mouse::CallCount(4), 2);  // start-up and the restore
  EXPECT_EQ(machine::mouse::CallCount(1), 2);
  EXPECT_TRUE(machine::mouse::Shown());
  EXPECT_EQ(machine::mouse::X(), 300);
  EXPECT_EQ(machine::mouse::Y(), 200);
  EXPECT_EQ(machine::display::CurrentColour(), 2);
}

TEST(Loop, HeldButtonRepaintsOnEveryPollAndDragPaintsEachPosition) {
  pixtest::EditorRun run;
  run.host.Click(610, SwatchY(10));
  run.host.Press(300, 200);
  run.host.Idle(4);
  // Each move lands 3 pixels inside its cell; column 10 gives x = 253 and y = 73.
  for (int column = 10; column <= 14; ++column) run.host.Move(140 + 11 * column + 3, 37 + 11 * 3 + 3);
  EXPECT_EQ(run.Run(), headless::kScriptDry);
  // One paint for the press, one for each idle poll, one for each move.
  EXPECT_EQ(machine::mouse::CallCount(0), 1 + 1 + 4 + 5);
  for (int column = 10; column <= 14; ++column) EXPECT_EQ(CellColour(3, column), 10) << column;
  EXPECT_EQ(CellColour(3, 15), 0);
}

TEST(Loop, FirstPaintWithoutAPickIsBlack) {
  pixtest::EditorRun run;
  EXPECT_EQ(run.Run(), headless::kScriptDry);
  EXPECT_EQ(editor::currentColour, 0);
  // The display's drawing colour is separate from the editor's picked colour: drawing the work
  // screen leaves 15 there while the pick is still 0.
  EXPECT_EQ(machine::display::CurrentColour(), 15);
}

TEST(Loop, QuitEndsTheRunFromItsWholeRegion) {
  // The first two points are opposite corners of the region, whose borders at x = 8 and 72 and y =
  // 96 and 112 do not count.
  for (auto [x, y] : {std::pair{9, 97}, {71, 111}, {40, 111}}) {
    pixtest::EditorRun run;
    run.host.Press(x, y);
    // A result of 0 tells a real quit from a script that ran dry.
    EXPECT_EQ(run.Run(), 0) << x << "," << y;
    EXPECT_EQ(run.out, "Thank you for using PIXLOOM ICON EDITOR\n\n");
  }
}

}  // namespace
