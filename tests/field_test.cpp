/*
 * Scripts key presses and pointer clicks into a headless host, runs the editor's one-line field
 * edit on them, and compares the outcome with tables of expected results. The keys are queued
 * first; the edit then runs inside a lambda given to the run, which copies the cursor and screen
 * while graphics are still up. Checks are made after the run has returned its status: 0 for a
 * normal end, 5 for an illegal function call. Screen checks redraw the expected glyphs pixel by
 * pixel instead of asking the program what it printed. The last tests use a bad row or character
 * code to provoke the fatal error report, and check where it appears and whether it waits for a
 * key.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "machine/console.h"
#include "machine/display.h"
#include "machine/font.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/text.h"
#include "tests/support/harness.h"
#include "tests/support/test_clock.h"

namespace {

using machine::Text;

// One scripted input. Keys without a character, such as the arrows, have character 0 and are told
// apart by their scan code; a click uses neither number.
struct Key {
  uint8_t character = 0;
  uint8_t scanCode = 0;
  bool click = false;  // a pointer click instead of a key
};
using Keys = std::vector<Key>;

Keys Typed(const std::string& text) {
  Keys keys;
  // The cast keeps codes above 127 positive where char is signed, so \xff is sent as 255. The scan
  // code stays 0, so these keys are known by character alone.
  for (char c : text) keys.push_back({static_cast<uint8_t>(c), 0});
  return keys;
}
// Joins scripts in typing order. The left side is taken by value, so the shared key constants
// below are not changed.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// For keys with a character the edit goes by that character: the table below also sends 13 with
// scan code 50 and 8 with scan code 35, and expects Enter and Backspace.
const Keys kEnter{{13, 28}}, kEscape{{27, 1}}, kBackspace{{8, 14}};
const Keys kLeft{{0, 75}}, kRight{{0, 77}}, kDelete{{0, 83}};
const Keys kClick{{0, 0, true}};

// Only queues the input, so it has to be called before the run that reads it.
void Script(headless::HeadlessHost& host, const Keys& keys) {
  for (const Key& key : keys) {
    if (key.click) {
      host.Click(300, 200);
    } else {
      host.Key(key.character, key.scanCode);
    }
  }
}

// Whether the cells from (row, column) on show the codes' glyphs in the
// colour on black, read back from the framebuffer.
::testing::AssertionResult CellsShow(const std::vector<uint8_t>& screen, int row, int column, const Text& codes,
                                     int colour) {
  for (size_t i = 0; i < codes.size(); ++i) {
    // Without the cast a code such as 250 could turn negative where char is signed.
    const uint8_t code = static_cast<uint8_t>(codes[i]);
    const uint8_t* glyph = machine::font::Glyph(code);
    // Rows and columns count from 1 and a cell is 8 by 16 pixels: row 29, column 31 starts at
    // pixel (240, 448).
    const int left = (column - 1 + static_cast<int>(i)) * 8, top = (row - 1) * 16;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        // A glyph is 16 bytes, one for each pixel row, with the top bit leftmost. Unset bits must
        // be black, so remains of an earlier character fail as well.
        const int want = (glyph[y] & (0x80 >> x)) ? colour : 0;
        const int got = screen[static_cast<size_t>((top + y) * machine::kScreenWidth + left + x)];
        if (got != want) {
          return ::testing::AssertionFailure()
                 << "cell (" << row << ", " << column + static_cast<int>(i) << ") does not show code " << int(code)
                 << " in colour " << colour << ": pixel (" << x << ", " << y << ") is " << got;
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// How a field's text is shown: every space as the dot.
Text Shown(const Text& field) {
  // Works on a copy: only the screen has dots, while the text the edit returns keeps its spaces.
  Text shown = field;
  for (char& c : shown) {
    if (c == ' ') c = static_cast<char>(250);
  }
  return shown;
}

// The text must not be longer than the width, because the subtraction is unsigned and would wrap
// to a huge count.
Text Padded(const Text& text, size_t width = 45) { return text + Text(width - text.size(), ' '); }

// What one LOAD or SAVE style prompt gave: the field at row 29, column 31,
// 45 wide, behind the prompt, over cells that showed something else.
struct FieldOutcome {
  // Starts at a value that is neither 0 nor 5, so a run that sets nothing cannot pass for either
  // ending.
  int status = -1;
  // Stays false when the edit fails or is cut short, in which case the cursor and screen members
  // keep their defaults.
  bool returned = false;
  Text result;
  int cursorRow = 0, cursorColumn = 0;
  bool cursorShown = false;
  long beeps = 0, hostBeeps = 0, pointerCalls = 0;
  std::vector<uint8_t> screen;
};

// Runs a single edit in a fresh run, so no keys or screen contents carry over between cases.
FieldOutcome RunPrompt(const Keys& keys) {
  pixtest::EditorRun run;
  Script(run.host, keys);
  FieldOutcome outcome;
  outcome.status = run.Run([&] {
    run.EnterGraphics();
    machine::SetColour(14);
    machine::PlaceCursor(29, 20);
    // The prompt takes columns 20 to 30 and the 46 X's take 31 to 76. The field covers 31 to 75,
    // so the X in column 76 must survive, which shows that the edit clears exactly its own width.
    machine::PrintText("FILE NAME: " + Text(46, 'X'));
    // A colour other than the prompt's, so that echoed text can be told from text that was there
    // before.
    machine::SetColour(15);
    outcome.result = editor::EditField(29, 31, 45);
    outcome.returned = true;
    outcome.cursorRow = machine::display::CursorRow();
    outcome.cursorColumn = machine::display::CursorColumn();
    outcome.cursorShown = machine::display::CursorVisible();
    outcome.screen = pixtest::Screen();
  });
  outcome.beeps = machine::keyboard::BeepCount();
  outcome.hostBeeps = run.host.beeps;
  // Adds up the calls of pointer functions 0 to 10; the sum is 0 only if the edit used none of
  // them.
  for (int function = 0; function <= 10; ++function) outcome.pointerCalls += machine::mouse::CallCount(function);
  return outcome;
}

struct FieldCase {
  const char* name;
  Keys keys;
  Text field;         // what the field holds at the end (spaces pad it to 45)
  bool returnsField;  // false: the empty text
  int position;       // the edit position the cursor shows at the end; 0: the row below, after an echo
  int beeps;
};

// Named as the case is, in test listings and failures.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

// Exactly 45 characters, the field's width. It must stay above the table, since objects at this
// level are initialised in the order they are written.
const std::string k45 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrs";

// Positions count from 1. In BackspaceInsideLeavesTheRest, ABCD leaves the position at 5 and two
// Lefts bring it to 3; Backspace then blanks position 2 and stops there, giving "A CD" and
// position 2. Delete from the same place blanks position 3 and stays. Nothing closes up in either
// case. Rows without Enter or Escape at the end show which keys finish the edit by themselves.
const FieldCase kFieldCases[] = {
    {"EnterFirstGivesAllSpaces", kEnter, "", true, 1, 0},
    {"TypedThenEnter", Typed("PIC.ICO") + kEnter, "PIC.ICO", true, 8, 0},
    {"FortyFifthCharacterEnds", Typed(k45), k45, true, 0, 0},
    {"RightAtTheLastPositionEnds", Typed(k45.substr(0, 44)) + kRight, k45.substr(0, 44), true, 45, 0},
    {"RightElsewhereOnlyMoves", Typed("AB") + kLeft + kLeft + kRight + Typed("X") + kEnter, "AX", true, 3, 0},
    {"RightOverBlanksKeepsThem", kRight + kRight + Typed("Z") + kEnter, "  Z", true, 4, 0},
    {"LeftAtOneBeepsAndStays", kLeft + kEnter, "", true, 1, 1},
    {"LeftPastTheStartBeepsEachTime", Typed("A") + kLeft + kLeft + kLeft + Typed("B") + kEnter, "B", true, 2, 2},
    {"BackspaceAtOneIsSilent", kBackspace + kEnter, "", true, 1, 0},
    {"BackspaceBlanksTheOneBefore", Typed("ABC") + kBackspace + kEnter, "AB", true, 3, 0},
    {"BackspaceInsideLeavesTheRest", Typed("ABCD") + kLeft + kLeft + kBackspace + kEnter, "A CD", true, 2, 0},
    {"DeleteBlanksInPlace", Typed("ABCD") + kLeft + kLeft + kDelete + kEnter, "AB D", true, 3, 0},
    {"DeleteAtTheLastPositionStays", Typed(k45.substr(0, 44)) + kDelete + kEnter, k45.substr(0, 44), true, 45, 0},
    {"OverwriteAfterMovingLeft", Typed("ABCD") + kLeft + kLeft + kLeft + Typed("xy") + kEnter, "AxyD", true, 4, 0},
    {"SpaceIsStoredAndShownAsTheDot", Typed("A B ") + kEnter, "A B ", true, 5, 0},
    {"IgnoredKeysChangeNothing",
     Typed("AB") +
         Keys{{0, 82},
              {0, 71},
              {0, 79},
              {0, 72},
              {0, 80},
              {0, 73},
              {0, 81},
              {0, 59},
              {0, 68},
              {0, 133},
              {0, 134},
              {0, 30},
              {9, 15},
              {1, 30},
              {26, 44},
              {31, 12}} +
         Typed("C") + kEnter,
     "ABC", true, 4, 0},
    {"CtrlHIsBackspace", Typed("AB") + Keys{{8, 35}} + kEnter, "A", true, 2, 0},
    {"CtrlMIsEnter", Typed("AB") + Keys{{13, 50}}, "AB", true, 3, 0},
    {"CtrlBracketIsEscape", Typed("AB") + Keys{{27, 26}}, "AB", false, 3, 0},
    {"HighCharactersAreStoredAndEchoed", Typed("\x7f\x80\x82\x9c\xb0\xdb\xe1\xfa\xfe\xff") + kEnter,
     "\x7f\x80\x82\x9c\xb0\xdb\xe1\xfa\xfe\xff", true, 11, 0},
    {"EscapeAfterTypingGivesTheEmptyText", Typed("ABC") + kEscape, "ABC", false, 4, 0},
    {"EscapeFirst", kEscape, "", false, 1, 0},
    {"PointerClicksDoNothing", Typed("A") + kClick + Typed("B") + kClick + kEnter, "AB", true, 3, 0},
};

class FieldKeys : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldKeys, ResultScreenPositionAndBeeps) {
  const FieldCase& c = GetParam();
  const FieldOutcome outcome = RunPrompt(c.keys);
  ASSERT_EQ(outcome.status, 0);
  // Must stop the test here: without a return the screen is an empty vector, which CellsShow would
  // index.
  ASSERT_TRUE(outcome.returned) << "the edit did not end";
  EXPECT_EQ(outcome.result, c.returnsField ? Padded(c.field) : Text());
  // Checked after Escape too: the result is then empty, but what was typed is still on the screen.
  EXPECT_TRUE(CellsShow(outcome.screen, 29, 31, Shown(Padded(c.field)), 15));
  EXPECT_TRUE(CellsShow(outcome.screen, 29, 20, "FILE NAME: ", 14));
  EXPECT_TRUE(CellsShow(outcome.screen, 29, 76, "X", 14));
  // Echoing the 45th character moves the cursor off the field to the start of row 30. Right at
  // position 45 also ends the edit but echoes nothing, so there the cursor stays in column 75.
  if (c.position == 0) {
    EXPECT_EQ(outcome.cursorRow, 30);
    EXPECT_EQ(outcome.cursorColumn, 1);
  } else {
    EXPECT_EQ(outcome.cursorRow, 29);
    EXPECT_EQ(outcome.cursorColumn, 30 + c.position);
  }
  EXPECT_TRUE(outcome.cursorShown);
  EXPECT_EQ(outcome.beeps, c.beeps);
  // Counted separately at the host, so each beep the keyboard side records must also have been
  // passed on.
  EXPECT_EQ(outcome.hostBeeps, c.beeps);
  EXPECT_EQ(outcome.pointerCalls, 0);
}

// The lambda makes the case name part of the test name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Field, FieldKeys, ::testing::ValuesIn(kFieldCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Field, EchoesInTheColourInForce) {
  pixtest::EditorRun run;
  Script(run.host, Typed("Q ") + kEnter);
  std::vector<uint8_t> screen;
  ASSERT_EQ(run.Run([&] {
    run.EnterGraphics();
    machine::SetColour(10);
    // The typed space and the two positions never typed come back alike as spaces, and all three
    // are shown as dots.
    EXPECT_EQ(editor::EditField(3, 1, 4), "Q   ");
    screen = pixtest::Screen();
  }),
            0);
  EXPECT_TRUE(CellsShow(screen, 3, 1, Shown("Q   "), 10));
  // Colour 0 expects every pixel to be black whatever the glyph, so this proves column 5, just
  // past the field, was left alone.
  EXPECT_TRUE(CellsShow(screen, 3, 5, " ", 0));
}

// Bad arguments and width 0: the run's report goes to standard output here.
struct BadFieldCase {
  const char* name;
  int row, column, width;
  Keys keys;
  int status;
  int beeps;
};

void PrintTo(const BadFieldCase& c, std::ostream* os) { *os << c.name; }

// Rows with no keys must fail before a key is read. With column 80 and width 2 the "a" still fits;
// the failure comes when the position moves on to column 81. At width 0 a single key ends the
// edit, even Left, Backspace or Home, which end nothing in a wider field, while a printable key or
// Delete fails.
const BadFieldCase kBadFieldCases[] = {
    {"NegativeWidth", 29, 31, -1, {}, 5, 0},
    {"NegativeWidthOnABadRowFailsTheSame", 99, 31, -1, {}, 5, 0},
    {"RowZero", 0, 31, 45, {}, 5, 0},
    {"RowBelowTheScreen", 31, 31, 45, {}, 5, 0},
    {"ColumnZero", 29, 0, 5, {}, 5, 0},
    {"ColumnPastTheScreen", 29, 81, 1, {}, 5, 0},
    {"FieldPastColumn80FailsWhenThePositionGetsThere", 29, 80, 2, Typed("a"), 5, 0},
    {"WidthZeroPrintable", 29, 31, 0, Typed("a"), 5, 0},
    {"WidthZeroDelete", 29, 31, 0, kDelete, 5, 0},
    {"WidthZeroEnter", 29, 31, 0, kEnter, 0, 0},
    {"WidthZeroRight", 29, 31, 0, kRight, 0, 0},
    {"WidthZeroLeftBeeps", 29, 31, 0, kLeft, 0, 1},
    {"WidthZeroBackspace", 29, 31, 0, kBackspace, 0, 0},
    {"WidthZeroEscape", 29, 31, 0, kEscape, 0, 0},
    {"WidthZeroHome", 29, 31, 0, Keys{{0, 71}}, 0, 0},
};

class BadField : public ::testing::TestWithParam<BadFieldCase> {};

// Returns the address, or the empty text unless the whole output is exactly this report. Callers
// therefore use a non-empty result as proof that the report was written and nothing else was.
std::string ReportAddress(const std::string& out) {
  static const std::regex line("^\nIllegal function call in module PIXLOOM1 at address ([0-9A-F]{4}:[0-9A-F]{4})\n$");
  std::smatch match;
  return std::regex_match(out, match, line) ? match[1].str() : "";
}

TEST_P(BadField, FailsOrEndsWithTheEmptyText) {
  const BadFieldCase& c = GetParam();
  pixtest::EditorRun run;
  // Treating output as redirected sends the report to standard output without a wait for a key, so
  // run.out can be matched in full.
  machine::console::OverrideRedirection(0, 1);
  Script(run.host, c.keys);
  bool returned = false;
  const int status = run.Run([&] {
    run.EnterGraphics();
    EXPECT_EQ(editor::EditField(c.row, c.column, c.width), "");
    // Reached only if the edit returns; a failure leaves the lambda before this line.
    returned = true;
  });
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(returned, c.status == 0);
  if (c.status == 5) {
    EXPECT_NE(ReportAddress(run.out), "") << run.out;
  } else {
    EXPECT_EQ(run.out, "");
  }
  // The edit must have taken its key before it ended or failed.
  EXPECT_TRUE(run.host.script.empty()) << "keys left over";
  EXPECT_EQ(machine::keyboard::BeepCount(), c.beeps);
}

INSTANTIATE_TEST_SUITE_P(Field, BadField, ::testing::ValuesIn(kBadFieldCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Makes the edit fail in a run of its own and returns the address from its report, so that two
// failures can be compared by where they arose.
std::string FailureAddress(int row, int column, int width) {
  pixtest::EditorRun run;
  machine::console::OverrideRedirection(0, 1);
  run.Run([&] {
    run.EnterGraphics();
    editor::EditField(row, column, width);
  });
  return ReportAddress(run.out);
}

TEST(Field, NegativeWidthFailsBeforeTheCursorIsPlaced) {
  // The address names the failing call: a negative width fails at the same
  // place whatever the row, and elsewhere than a bad row does.
  EXPECT_EQ(FailureAddress(29, 31, -1), FailureAddress(99, 31, -1));
  EXPECT_NE(FailureAddress(29, 31, -1), FailureAddress(99, 31, 5));
}

// Remembers what the window last showed.
class ShownHost : public headless::HeadlessHost {
 public:
  std::vector<uint8_t> shown;
  void Present(const uint8_t* framebuffer, std::span<const machine::Box> changed,
               const machine::PointerSprite& pointer) override {
    // Each frame replaces the one before. The copy lets the test read the report after the run has
    // ended and the window has closed.
    shown.assign(framebuffer, framebuffer + machine::kScreenWidth * machine::kScreenHeight);
    HeadlessHost::Present(framebuffer, changed, pointer);
  }
};

// Output decides where the report goes; the wait for a key needs both input and output on the
// console.
struct ReportCase {
  const char* name;
  int inputRedirected, outputRedirected;
  bool awaitsKey;  // "Hit any key to return to system" and a key from the window
  bool inWindow;   // drawn over the screen; otherwise written to standard output
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

const ReportCase kReportCases[] = {
    {"BothConsole", 0, 0, true, true},
    {"InputRedirected", 1, 0, false, true},
    {"OutputRedirected", 0, 1, false, false},
    {"BothRedirected", 1, 1, false, false},
};

class FatalReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(FatalReport, LinesAndStatus) {
  const ReportCase& c = GetParam();
  ShownHost host;                  // outlives the run, which puts the machine back at its end
  const pixtest::TestClock clock;  // the pause before the key passes on it
  pixtest::EditorRun run;
  // Takes the place of the run's own host, which is why the keys are queued on this one and the
  // window is checked here.
  const machine::InstalledHost installed(&host);
  machine::console::OverrideRedirection(c.inputRedirected, c.outputRedirected);
  // A key typed before the report is discarded; the next one ends the wait.
  host.Key('x');
  host.Key('y');
  const int status = run.Run([&] {
    run.EnterGraphics();
    editor::EditField(31, 31, 45);  // ResetTextWindow leaves the text position at the top left
  });
  EXPECT_EQ(status, 5);
  EXPECT_FALSE(host.windowOpen);
  // With a wait, x is discarded and y ends it, leaving none. Without one, neither key is touched.
  EXPECT_EQ(host.script.size(), c.awaitsKey ? 0u : 2u);
  const std::string line = "Illegal function call in module PIXLOOM1 at address ";
  if (c.inWindow) {
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(run.out, "");
    // Finding the line at position 0 means that standard error starts with it: a report drawn in
    // the window is written there as well.
    EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
    EXPECT_TRUE(CellsShow(host.shown, 1, 1, Text(80, ' '), 15));
    EXPECT_TRUE(CellsShow(host.shown, 2, 1, line, 15));
    // The line is 52 characters and the address 9, such as 0000:0000, so the text ends in column
    // 61.
    EXPECT_TRUE(CellsShow(host.shown, 2, 62, Text(10, ' '), 15));  // past the address
    EXPECT_TRUE(CellsShow(host.shown, 3, 1, Text(80, ' '), 15));
    // Without a wait the same 31 cells must be blank.
    EXPECT_TRUE(CellsShow(host.shown, 4, 1, c.awaitsKey ? "Hit any key to return to system" : Text(31, ' '), 15));
  } else {
    EXPECT_NE(ReportAddress(run.out), "") << run.out;
    EXPECT_EQ(run.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Field, FatalReport, ::testing::ValuesIn(kReportCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(FatalReport, InTextModeWaitsOnTheTerminal) {
  const pixtest::TestClock clock;
  pixtest::EditorRun run;
  // 256 is one past the largest character code. The run never enters graphics, so the report and
  // the prompt both go to the terminal's output.
  EXPECT_EQ(run.Run([] { machine::Chr(256); }), 5);
  static const std::regex report(
      "^\nIllegal function call in module PIXLOOM1 at address [0-9A-F]{4}:[0-9A-F]{4}\n\n"
      "Hit any key to return to system\n$");
  EXPECT_TRUE(std::regex_match(run.out, report)) << run.out;
}

}  // namespace
