#include "machine/display.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "machine/console.h"
#include "machine/cp437.h"
#include "machine/error.h"
#include "machine/font.h"
#include "machine/host.h"
#include "machine/presenter.h"

namespace machine {
namespace {

constexpr int kColumns = 80;
constexpr int kTextModeRows = 25;
constexpr int kGraphicsRows = 30;

// A colour in every byte of a word, as a run of pixels is stored.
constexpr uint64_t RunOf(int colour) { return static_cast<uint8_t>(colour) * uint64_t{0x0101010101010101}; }

struct State {
  int mode = display::kStartMode;
  int rows = kTextModeRows;
  int windowTop = 1;
  int windowBottom = kTextModeRows - 1;
  int cursorRow = 1;
  int cursorColumn = 1;
  bool wrapPending = false;
  bool cursorVisible = false;
  int colour = 7;
  // The colour as a run's stores take it, made when the colour is set: the
  // page's compiler cannot tell that a call into the box search left the
  // colour as it was, and would make it again at every line.
  uint64_t run = RunOf(7);
};

State state;
std::array<uint8_t, kScreenWidth * kScreenHeight> framebuffer{};
// The text cells of the terminal modes, kept so that their rules hold.
std::array<uint8_t, kColumns * kTextModeRows> textCells{};

// What changed since the last present, as a few boxes.
std::array<Box, display::kMaxChangedBoxes> changed{};
size_t changedCount = 0;
// A box grown in place may have come near another one; the boxes worth
// merging are merged before the list is handed out.
bool unsettled = false;

// Where drawing went last, one for lines and text and one for single pixels:
// a cell's next line lands in or beside the box of its last line, its preview
// pixel far away beside the last preview pixel. The box is a copy of a
// changed box as it was; boxes only grow or merge until the list is cleared,
// so whatever lies inside it has been marked already. at is where that box
// was in the list, looked at first when the list is searched for it again.
struct LastDrawn {
  Box box;
  size_t at = 0;
};
LastDrawn lastLines;
LastDrawn lastPixels;

// A box of its own costs about as much to show as this many pixels (one
// more rectangle to scale and hand to the desktop), so boxes a grid line
// apart are shown as one.
constexpr long kBoxCost = 256;

[[gnu::always_inline]] inline long Area(const Box& b) { return static_cast<long>(b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1); }

[[gnu::always_inline]] inline Box Union(const Box& a, const Box& b) {
  return Box{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The pixels merging two boxes adds to showing them apart (negative: saves).
[[gnu::always_inline]] inline long MergeCost(const Box& a, const Box& b) {
  return Area(Union(a, b)) - Area(a) - Area(b) - kBoxCost;
}

// One test for the four sides: every difference is small, so none overflows,
// and any negative one sets the sign. Nothing is inside an empty box.
[[gnu::always_inline]] inline bool Inside(const Box& outer, int x0, int y0, int x1, int y1) {
  return ((x0 - outer.x0) | (y0 - outer.y0) | (outer.x1 - x1) | (outer.y1 - y1)) >= 0;
}

[[gnu::always_inline]] inline bool Inside(const Box& outer, const Box& b) {
  return Inside(outer, b.x0, b.y0, b.x1, b.y1);
}

// Overlapping, or side by side with no pixel between.
[[gnu::always_inline]] inline bool Touching(const Box& a, const Box& b) {
  return b.x0 <= a.x1 + 1 && b.x1 >= a.x0 - 1 && b.y0 <= a.y1 + 1 && b.y1 >= a.y0 - 1;
}

// Box j is gone (taken into another); the list's last box fills its place.
void RemoveChanged(size_t j) {
  --changedCount;
  changed[j] = changed[changedCount];
}

// Box i merges with every other box worth merging, until none is. Returns
// where box i is then.
size_t TakeInOthers(size_t i) {
  for (size_t j = 0; j < changedCount;) {
    if (j != i && MergeCost(changed[i], changed[j]) <= 0) {
      changed[i] = Union(changed[i], changed[j]);
      if (i == changedCount - 1) i = j;  // the last box moves into the gap
      RemoveChanged(j);
      j = 0;
    } else {
      ++j;
    }
  }
  return i;
}

// Every box takes in the others worth merging with it.
void Settle() {
  for (size_t i = 0; i < changedCount; ++i) TakeInOthers(i);
  unsettled = false;
}

// The changed box that holds what was drawn last.
size_t HomeOf(const LastDrawn& last) {
  if (last.box.x1 < last.box.x0) return changedCount;  // nothing drawn since the list was cleared
  if (last.at < changedCount && Inside(changed[last.at], last.box)) return last.at;
  for (size_t i = 0; i < changedCount; ++i) {
    if (Inside(changed[i], last.box)) return i;
  }
  return changedCount;
}

// A box outside the one drawn into last, which is then the box it went
// into. The corners come as four values, not as a Box in memory: in the page
// a Box passed by reference needs a stack frame in linear memory at every
// drawing operation. Marked cold, as it is in a few of every hundred calls:
// the page's compiler then keeps the drawing around it tight.
[[gnu::noinline, gnu::cold]] void AddChanged(LastDrawn* last, int x0, int y0, int x1, int y1) {
  const Box b{x0, y0, x1, y1};
  auto drawnInto = [last](size_t i) {
    last->box = changed[i];
    last->at = i;
  };
  // The box drawn into last grows where that costs no more than a box apart.
  const size_t home = HomeOf(*last);
  if (home < changedCount && MergeCost(changed[home], b) <= 0) {
    changed[home] = Union(changed[home], b);
    unsettled = true;
    return drawnInto(home);
  }
  for (size_t i = 0; i < changedCount; ++i) {
    if (Inside(changed[i], b)) return drawnInto(i);
  }
  // A full list grows the box drawn into last where the new one touches it
  // (the next line of a cell beside a long box), else the box it grows least.
  const bool full = changedCount == changed.size();
  if (full && home < changedCount && Touching(changed[home], b)) {
    changed[home] = Union(changed[home], b);
    unsettled = true;
    return drawnInto(home);
  }
  size_t into = changedCount;
  long least = 0;
  for (size_t i = 0; i < changedCount; ++i) {
    const long cost = MergeCost(changed[i], b);
    if (into == changedCount || cost < least) {
      into = i;
      least = cost;
    }
    if (cost <= 0) break;
  }
  if (into == changedCount || (least > 0 && !full)) {
    changed[changedCount] = b;
    return drawnInto(changedCount++);
  }
  changed[into] = Union(changed[into], b);
  drawnInto(TakeInOthers(into));
}

bool Graphics() { return state.mode == 12; }

// The page's link-time optimisation does not inline the drawing operations
// into their callers as the desktop's does, and there the call itself costs
// as much as drawing a cell's line.
#if defined(__EMSCRIPTEN__)
#define PIXLOOM_INLINE_IN_PAGE [[gnu::always_inline]]
#else
#define PIXLOOM_INLINE_IN_PAGE
#endif

// n pixels of one colour (run, the colour in every byte) from p on. A run of
// a cell's width is two overlapping 8-byte stores in place: in the page a
// call to memset costs more than the run.
inline void FillRun(uint8_t* p, uint64_t run, size_t n) {
  if (n < 8 || n > 16) {
    std::memset(p, static_cast<uint8_t>(run), n);
    return;
  }
  std::memcpy(p, &run, 8);
  std::memcpy(p + n - 8, &run, 8);
}

// The box search keeps to the changed boxes: the mode and the colour are as
// they were. The page's compiler is told so, as it would otherwise read both
// again after every call into it; where assertions are on, it is checked.
[[gnu::always_inline]] inline void Still([[maybe_unused]] bool same) {
#if defined(__EMSCRIPTEN__) && defined(NDEBUG)
  __builtin_assume(same);
#else
  assert(same);
#endif
}

[[gnu::always_inline]] inline void MarkChanged(LastDrawn& last, int x0, int y0, int x1, int y1) {
  if (!Inside(last.box, x0, y0, x1, y1)) {
    const int mode = state.mode;
    const uint64_t run = state.run;
    AddChanged(&last, x0, y0, x1, y1);
    Still(state.mode == mode);
    Still(state.run == run);
  }
}

void ClearText() { textCells.fill(' '); }

void DrawCharacter(uint8_t code) {
  if (Graphics()) {
    const uint8_t* glyph = font::Glyph(code);
    const int left = (state.cursorColumn - 1) * 8;
    const int top = (state.cursorRow - 1) * 16;
    const auto ink = static_cast<uint8_t>(state.colour);
    for (int row = 0; row < 16; ++row) {
      uint8_t* pixel = &framebuffer[static_cast<size_t>((top + row) * kScreenWidth + left)];
      const uint8_t bits = glyph[row];
      for (int bit = 0; bit < 8; ++bit) pixel[bit] = (bits & (0x80 >> bit)) ? ink : 0;
    }
    MarkChanged(lastLines, left, top, left + 7, top + 15);
  } else {
    textCells[static_cast<size_t>((state.cursorRow - 1) * kColumns + state.cursorColumn - 1)] = code;
  }
}

// Moves the text window's rows up by one text row and clears its bottom row.
void ScrollWindow() {
  if (Graphics()) {
    const size_t rowBytes = static_cast<size_t>(kScreenWidth) * 16;
    uint8_t* top = &framebuffer[static_cast<size_t>(state.windowTop - 1) * rowBytes];
    const size_t moved = static_cast<size_t>(state.windowBottom - state.windowTop) * rowBytes;
    std::memmove(top, top + rowBytes, moved);
    std::memset(top + moved, 0, rowBytes);
    MarkChanged(lastLines, 0, (state.windowTop - 1) * 16, kScreenWidth - 1, state.windowBottom * 16 - 1);
  } else {
    uint8_t* top = &textCells[static_cast<size_t>(state.windowTop - 1) * kColumns];
    const size_t moved = static_cast<size_t>(state.windowBottom - state.windowTop) * kColumns;
    std::memmove(top, top + kColumns, moved);
    std::memset(top + moved, ' ', kColumns);
  }
}

void EndLine() {
  state.wrapPending = false;
  state.cursorColumn = 1;
  if (!Graphics()) console::Write("\n");
  if (state.cursorRow >= state.windowBottom) {
    ScrollWindow();
    state.cursorRow = state.windowBottom;
  } else {
    ++state.cursorRow;
  }
}

void Print(const Text& text, bool endLine) {
  const int room = kColumns - state.cursorColumn + 1;
  if (static_cast<int>(text.size()) > room && state.cursorColumn != 1) EndLine();
  for (char c : text) {
    if (state.wrapPending) EndLine();
    DrawCharacter(static_cast<uint8_t>(c));
    if (!Graphics()) console::Write(cp437::ToUtf8(Text(1, c)));
    if (state.cursorColumn == kColumns) {
      state.wrapPending = true;
    } else {
      ++state.cursorColumn;
    }
  }
  if (endLine) EndLine();
}

[[gnu::always_inline]] inline void PutPixel(int x, int y) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
  MarkChanged(lastPixels, x, y, x, y);
  framebuffer[static_cast<size_t>(y * kScreenWidth + x)] = static_cast<uint8_t>(state.colour);
}

// Bresenham over the whole line; each pixel is clipped on its own.
[[gnu::noinline]] void DrawSlopedLine(int x1, int y1, int x2, int y2) {
  int x = x1, y = y1;
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int stepX = x1 < x2 ? 1 : -1, stepY = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    PutPixel(x, y);
    if (x == x2 && y == y2) break;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += stepX;
    }
    if (twice <= dx) {
      error += dx;
      y += stepY;
    }
  }
}

void EnterTextMode(int mode) {
  if (Graphics()) {
    if (Host* host = CurrentHost()) host->CloseWindow();
  }
  state = State{};
  state.mode = mode;
  ClearText();
}

}  // namespace

void SetScreenMode(int mode, SourceLocation where) {
  if (mode == 12) {
    Host* host = CurrentHost();
    if (!Graphics() && (host == nullptr || !host->OpenWindow())) RaiseError(kIllegalFunctionCall, where);
    state = State{};
    state.mode = 12;
    state.rows = kGraphicsRows;
    state.windowBottom = kGraphicsRows - 1;
    state.colour = 15;
    state.run = RunOf(15);
    framebuffer.fill(0);
    display::ClearChanged();
    MarkChanged(lastLines, 0, 0, kScreenWidth - 1, kScreenHeight - 1);
    presenter::Flush();
  } else if (mode == 0) {
    // The terminal keeps what it showed: clearing it would take the user's lines.
    EnterTextMode(0);
  } else {
    RaiseError(kIllegalFunctionCall, where);
  }
}

void ResetTextWindow() {
  presenter::Tick();
  state.windowTop = 1;
  state.windowBottom = state.rows;
  state.cursorRow = 1;
  state.cursorColumn = 1;
  state.wrapPending = false;
}

void SetColour(int colour, SourceLocation where) {
  const int highest = Graphics() ? 15 : 31;
  if (colour < 0 || colour > highest) RaiseError(kIllegalFunctionCall, where);
  // Between two operations the screen is whole: a frame that is due is shown.
  presenter::Tick();
  state.colour = colour;
  state.run = RunOf(colour);
}

void PlaceCursor(int row, int column, SourceLocation where) {
  PlaceCursor(row, column, state.cursorVisible ? 1 : 0, where);
}

void PlaceCursor(int row, int column, int visible, SourceLocation where) {
  const bool rowInWindow = row >= state.windowTop && row <= state.windowBottom;
  const bool lastRow = row == state.rows;  // the screen's last row is allowed below the window
  if (row < 1 || !(rowInWindow || lastRow) || column < 1 || column > kColumns || (visible != 0 && visible != 1)) {
    RaiseError(kIllegalFunctionCall, where);
  }
  presenter::Tick();
  state.cursorRow = row;
  state.cursorColumn = column;
  state.wrapPending = false;
  state.cursorVisible = visible == 1;
}

void PrintText(const Text& text, SourceLocation) { Print(text, true); }

PIXLOOM_INLINE_IN_PAGE void DrawLine(int x1, int y1, int x2, int y2, SourceLocation where) {
  if (!Graphics()) RaiseError(kIllegalFunctionCall, where);
  if (y1 != y2) {
    DrawSlopedLine(x1, y1, x2, y2);
    return;
  }
  // Horizontal, the common case: one clipped run. The ends are clipped before
  // anything is looked at, so that the page's compiler clips the ten lines of
  // a cell once. The run is marked changed before it is stored (no frame
  // comes in between): in the page the box is then read before the stores,
  // not after them, which is faster.
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), kScreenWidth - 1);
  if (y1 < 0 || y1 >= kScreenHeight || left > right) return;
  MarkChanged(lastLines, left, y1, right, y1);
  FillRun(&framebuffer[static_cast<size_t>(y1 * kScreenWidth + left)], state.run,
          static_cast<size_t>(right - left + 1));
}

void SetPixel(int x, int y, SourceLocation where) {
  if (!Graphics()) RaiseError(kIllegalFunctionCall, where);
  PutPixel(x, y);
}

namespace display {

int Mode() { return state.mode; }
int TextRows() { return state.rows; }
int WindowTop() { return state.windowTop; }
int WindowBottom() { return state.windowBottom; }
int CursorRow() { return state.cursorRow; }
int CursorColumn() { return state.cursorColumn; }
bool WrapPending() { return state.wrapPending; }
bool CursorVisible() { return state.cursorVisible; }
int CurrentColour() { return state.colour; }
const uint8_t* Framebuffer() { return framebuffer.data(); }
uint8_t PixelAt(int x, int y) { return framebuffer[static_cast<size_t>(y * kScreenWidth + x)]; }

uint8_t TextCharAt(int row, int column) { return textCells[static_cast<size_t>((row - 1) * kColumns + column - 1)]; }

bool AnyChanged() { return changedCount != 0; }

std::span<const Box> Changed() {
  if (unsettled) Settle();
  return {changed.data(), changedCount};
}

void ClearChanged() {
  changedCount = 0;
  unsettled = false;
  lastLines = lastPixels = LastDrawn{};
}

void ConsoleWrite(const Text& text, bool endLine) { Print(text, endLine); }

void RestoreStartMode() {
  // Mode 0 is the start mode's 80 x 25 text screen: only graphics differ.
  if (Graphics()) EnterTextMode(kStartMode);
}

void Reset() {
  if (Graphics()) {
    if (Host* host = CurrentHost()) host->CloseWindow();
  }
  state = State{};
  ClearChanged();
  framebuffer.fill(0);
  ClearText();
}

}  // namespace display
}  // namespace machine
