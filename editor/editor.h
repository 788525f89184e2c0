// Pixloom's own logic: plain procedures over module-level state. It reaches
// the machine only through the services in machine/.
#pragma once

#include <array>
#include <cstdint>

#include "machine/text.h"

namespace editor {

using machine::Text;

inline constexpr int kGridRows = 35;
inline constexpr int kGridColumns = 40;
inline constexpr int kCellCount = kGridRows * kGridColumns;

// Editor state, all 0 (or empty) at start.
extern int16_t currentColour;
extern int16_t cellRow;
extern int16_t cellColumn;
extern int16_t clickX;
extern int16_t clickY;
// Indexed by CellIndex 1..1400; entry 0 is unused.
extern std::array<int16_t, kCellCount + 1> IconImage;
extern Text fileName;
extern int16_t progressCount;
extern int16_t progressColumn;
extern Text transferChar;

struct MouseRegisters {
  int16_t ax, bx, cx, dx;
};
extern MouseRegisters MouseRegs;

// The middle of the QUIT item: the window's close button presses there.
inline constexpr int kQuitItemX = 40;
inline constexpr int kQuitItemY = 104;

// Start-up, work screen and quit.
[[noreturn]] void StartEditor();
void DrawWorkScreen();
void SetUpPointer();
void HidePointer();
void ShowPointer();
void RestorePointer();
[[noreturn]] void QuitEditor();

// The pointer event loop.
[[noreturn]] void EditorLoop();
void PickColour(int y);
void MatchCell(int x, int y);

// The picture and cell painting.
int CellIndex(int row, int column);
void PaintCell(int row, int column, int colour);
void PaintAtClick();
void RedrawImage();

// The file-name field.
Text EditField(int row, int column, int width);

// Icon files.
void LoadIcon();
void SaveIcon();

// Every variable back to its start value (tests run the editor many times).
void ResetEditorState();

}  // namespace editor
