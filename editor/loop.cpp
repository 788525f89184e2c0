#include "editor/editor.h"
#include "machine/mouse.h"
#include "editor/forbidden.h"

namespace editor {

void EditorLoop() {
  for (;;) {
    // Only the left button held alone is a press: 3 (left and right) and 5
    // (left and middle) are polled past like any other state.
    do {
      MouseRegs.ax = 3;
      machine::CallMouse(MouseRegs.ax, MouseRegs.bx, MouseRegs.cx, MouseRegs.dx);
    } while (MouseRegs.bx != 1);
    clickX = MouseRegs.cx;
    clickY = MouseRegs.dx;

    if (47 < clickY && clickY < 368 && 600 < clickX && clickX < 630) {
      PickColour(clickY);
    } else if (47 < clickY && clickY < 432 && 150 < clickX && clickX < 590) {
      MatchCell(clickX, clickY);
      // A press on an inner grid line before any row or column has matched
      // names no cell: it is ignored, so nothing lands outside the picture.
      if (cellRow != 0 && cellColumn != 0) PaintAtClick();
    } else if (32 < clickY && clickY < 48 && 8 < clickX && clickX < 72) {
      LoadIcon();
    } else if (64 < clickY && clickY < 80 && 8 < clickX && clickX < 72) {
      SaveIcon();
    } else if (96 < clickY && clickY < 112 && 8 < clickX && clickX < 72) {
      QuitEditor();
    }
  }
}

void PickColour(int y) {
  for (int i = 0; i <= 15; ++i) {
    if (47 + 20 * i < y && y < 67 + 20 * i) currentColour = static_cast<int16_t>(i);
  }
}

void MatchCell(int x, int y) {
  for (int r = 1; r <= kGridRows; ++r) {
    if (36 + 11 * r < y && y < 47 + 11 * r) cellRow = static_cast<int16_t>(r);
  }
  for (int k = 1; k <= kGridColumns; ++k) {
    if (139 + 11 * k < x && x < 150 + 11 * k) cellColumn = static_cast<int16_t>(k);
  }
}

}  // namespace editor
