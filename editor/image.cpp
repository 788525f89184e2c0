#include "editor/editor.h"
#include "machine/display.h"
#include "editor/forbidden.h"

namespace editor {

int CellIndex(int row, int column) { return 40 * row + column - 40; }

void PaintCell(int row, int column, int colour) {
  machine::SetColour(colour);
  // Kept a loop of two lines a turn: unrolled whole, the page's compiler keeps
  // each line's position in memory; one line a turn, the browser checks for
  // an interrupt at every line.
#if defined(__clang__)
#pragma clang loop unroll_count(2)
#endif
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

void RedrawImage() {
  for (int row = 1; row <= kGridRows; ++row) {
    for (int column = 1; column <= kGridColumns; ++column) {
      cellRow = static_cast<int16_t>(row);
      cellColumn = static_cast<int16_t>(column);
      PaintCell(row, column, IconImage[static_cast<size_t>(CellIndex(row, column))]);
    }
  }
}

}  // namespace editor
