// Display services: the 640 x 480, 16-colour graphics screen with its 80 x 30
// text grid (mode 12), and the 80 x 25 text screen (mode 0), which is the
// terminal the program was started from.
#pragma once

#include <cstdint>
#include <span>

#include "machine/host.h"
#include "machine/source_location.h"
#include "machine/text.h"

namespace machine {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

void SetScreenMode(int mode, SourceLocation where = SourceLocation::current());
void ResetTextWindow();
void SetColour(int colour, SourceLocation where = SourceLocation::current());
void PlaceCursor(int row, int column, SourceLocation where = SourceLocation::current());
void PlaceCursor(int row, int column, int visible, SourceLocation where = SourceLocation::current());
void PrintText(const Text& text, SourceLocation where = SourceLocation::current());
void DrawLine(int x1, int y1, int x2, int y2, SourceLocation where = SourceLocation::current());
void SetPixel(int x, int y, SourceLocation where = SourceLocation::current());

// What the display holds, for the hosts, the console and tests.
namespace display {

inline constexpr int kStartMode = -1;  // the terminal the program started in

int Mode();
int TextRows();
int WindowTop();
int WindowBottom();
int CursorRow();
int CursorColumn();
bool WrapPending();
bool CursorVisible();
int CurrentColour();
// 640 x 480 colour indices, row by row; meaningful in mode 12.
const uint8_t* Framebuffer();
uint8_t PixelAt(int x, int y);
// The character and colour stored in a text cell of mode 0 or the start mode.
uint8_t TextCharAt(int row, int column);

// The rectangles changed since the changes were last cleared: a short list,
// where two boxes are one only when that costs about no more pixels than
// both apart (the lines of one cell, the characters of one text), so that a
// cell and its preview pixel far away stay two small boxes.
inline constexpr int kMaxChangedBoxes = 8;
bool AnyChanged();  // without settling the list, for a check at every operation
std::span<const Box> Changed();
void ClearChanged();

// Prints without any check, for the fatal error report: a line end when text
// is empty and endLine is set.
void ConsoleWrite(const Text& text, bool endLine);

// Sets the mode the program started in again, if another is in force; the
// window closes.
void RestoreStartMode();

// Back to the state at program start (terminal, nothing open).
void Reset();

}  // namespace display
}  // namespace machine
