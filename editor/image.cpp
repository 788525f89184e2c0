/*
 * Shows picture cells on the screen, each as an enlarged block and as one pixel of an actual-size
 * copy, and stores the colour of a painted cell.
 */
#include "editor/editor.h"
#include "machine/display.h"
#include "editor/forbidden.h"

namespace editor {

int CellIndex(int row, int column) { return 40 * row + column - 40; }

void PaintCell(int row, int column, int colour) {
  machine::SetColour(colour);
  // Ten lines of ten pixels: cell (1, 1) fills 151..160 by 48..57, between the grid lines at 150
  // and 161.
  for (int i = 0; i <= 9; ++i) {
    machine::DrawLine(140 + 11 * column, 37 + 11 * row + i, 149 + 11 * column, 37 + 11 * row + i);
  }
  machine::SetPixel(column + 20, row + 300);
}

void PaintAtClick() {
  HidePointer();
  PaintCell(cellRow, cellColumn, currentColour);
  IconImage[static_cast<size_t>(CellIndex(cellRow, cellColumn))] = currentColour;
  RestorePointer();
}

// Walks with the shared cellRow and cellColumn, so they end at 35 and 40.
void RedrawImage() {
  for (int index = 1; index <= kCellCount; ++index) {
    cellRow = static_cast<int16_t>((index - 1) / 40 + 1);
    cellColumn = static_cast<int16_t>((index - 1) % 40 + 1);
    PaintCell(cellRow, cellColumn, IconImage[static_cast<size_t>(index)]);
  }
}

}  // namespace editor
