#include "machine/display.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "machine/console.h"
#include "machine/cp437.h"
#include "machine/error.h"
#include "machine/font.h"
#include "machine/host.h"

namespace machine {
namespace {

constexpr int kColumns = 80;
constexpr int kTextModeRows = 25;
constexpr int kGraphicsRows = 30;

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
};

// The rectangle changed since the last present, inclusive; empty while
// x0 > x1. Kept apart from the state so that marking it stays a few
// compares on every drawing call.
struct Changed {
  int x0 = kScreenWidth, y0 = kScreenHeight, x1 = -1, y1 = -1;
};
Changed changed;

State state;
std::array<uint8_t, kScreenWidth * kScreenHeight> framebuffer{};
// The text cells of the terminal modes, kept so that their rules hold.
std::array<uint8_t, kColumns * kTextModeRows> textCells{};
unsigned drawCalls = 0;

// Drawing lets the presenter look at the clock now and then, so that long
// work without polls still reaches the screen once a frame.
[[gnu::always_inline]] inline void CountDrawing() {
  if ((++drawCalls & 255u) == 0) presenter::Tick();
}

bool Graphics() { return state.mode == 12; }

[[gnu::always_inline]] inline void MarkChanged(int x0, int y0, int x1, int y1) {
  if (x0 < changed.x0) changed.x0 = x0;
  if (y0 < changed.y0) changed.y0 = y0;
  if (x1 > changed.x1) changed.x1 = x1;
  if (y1 > changed.y1) changed.y1 = y1;
}

void ClearText() {
  textCells.fill(' ');
}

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
    MarkChanged(left, top, left + 7, top + 15);
    CountDrawing();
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
    MarkChanged(0, (state.windowTop - 1) * 16, kScreenWidth - 1, state.windowBottom * 16 - 1);
    CountDrawing();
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

void PutPixel(int x, int y) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
  framebuffer[static_cast<size_t>(y * kScreenWidth + x)] = static_cast<uint8_t>(state.colour);
  MarkChanged(x, y, x, y);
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

void SetScreenMode(int mode, std::source_location where) {
  if (mode == 12) {
    Host* host = CurrentHost();
    if (!Graphics() && (host == nullptr || !host->OpenWindow())) RaiseError(kIllegalFunctionCall, where);
    state = State{};
    state.mode = 12;
    state.rows = kGraphicsRows;
    state.windowBottom = kGraphicsRows - 1;
    state.colour = 15;
    framebuffer.fill(0);
    MarkChanged(0, 0, kScreenWidth - 1, kScreenHeight - 1);
    presenter::Flush();
  } else if (mode == 0) {
    // The terminal keeps what it showed: clearing it would take the user's lines.
    EnterTextMode(0);
  } else {
    RaiseError(kIllegalFunctionCall, where);
  }
}

void ResetTextWindow() {
  state.windowTop = 1;
  state.windowBottom = state.rows;
  state.cursorRow = 1;
  state.cursorColumn = 1;
  state.wrapPending = false;
}

void SetColour(int colour, std::source_location where) {
  const int highest = Graphics() ? 15 : 31;
  if (colour < 0 || colour > highest) RaiseError(kIllegalFunctionCall, where);
  state.colour = colour;
}

void PlaceCursor(int row, int column, std::source_location where) {
  PlaceCursor(row, column, state.cursorVisible ? 1 : 0, where);
}

void PlaceCursor(int row, int column, int visible, std::source_location where) {
  const bool rowInWindow = row >= state.windowTop && row <= state.windowBottom;
  const bool lastRow = row == state.rows;  // the screen's last row is allowed below the window
  if (row < 1 || !(rowInWindow || lastRow) || column < 1 || column > kColumns ||
      (visible != 0 && visible != 1)) {
    RaiseError(kIllegalFunctionCall, where);
  }
  state.cursorRow = row;
  state.cursorColumn = column;
  state.wrapPending = false;
  state.cursorVisible = visible == 1;
}

void PrintText(const Text& text, std::source_location) { Print(text, true); }

void DrawLine(int x1, int y1, int x2, int y2, std::source_location where) {
  if (!Graphics()) RaiseError(kIllegalFunctionCall, where);
  CountDrawing();
  if (y1 != y2) {
    DrawSlopedLine(x1, y1, x2, y2);
    return;
  }
  // Horizontal, the common case: one clipped run.
  if (y1 < 0 || y1 >= kScreenHeight) return;
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), kScreenWidth - 1);
  if (left > right) return;
  std::memset(&framebuffer[static_cast<size_t>(y1 * kScreenWidth + left)], state.colour,
              static_cast<size_t>(right - left + 1));
  MarkChanged(left, y1, right, y1);
}

void SetPixel(int x, int y, std::source_location where) {
  if (!Graphics()) RaiseError(kIllegalFunctionCall, where);
  PutPixel(x, y);
  CountDrawing();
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

uint8_t TextCharAt(int row, int column) {
  return textCells[static_cast<size_t>((row - 1) * kColumns + column - 1)];
}

bool TakeChanged(int& x0, int& y0, int& x1, int& y1) {
  if (changed.x0 > changed.x1) return false;
  x0 = changed.x0;
  y0 = changed.y0;
  x1 = changed.x1;
  y1 = changed.y1;
  changed = Changed{};
  return true;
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
  changed = Changed{};
  framebuffer.fill(0);
  ClearText();
}

}  // namespace display
}  // namespace machine
