/*
 * Brings the editor up, draws its fixed screen and takes it down again. The mouse is checked
 * before the screen mode changes, and the pointer is shown last, over a finished screen; from then
 * on control stays in EditorLoop. Driver calls go through the shared MouseRegs, where ax selects
 * the function and can carry its answer back.
 */
#include "editor/editor.h"
#include "machine/display.h"
#include "machine/mouse.h"
#include "machine/run.h"
#include "editor/forbidden.h"

namespace editor {
namespace {

void CallDriver() { machine::CallMouse(MouseRegs.ax, MouseRegs.bx, MouseRegs.cx, MouseRegs.dx); }

// A menu item: a right-pointing triangle, the word between blanks, a
// left-pointing triangle.
Text MenuItem(const char* word) { return machine::Chr(16) + " " + word + " " + machine::Chr(17); }

}  // namespace

void StartEditor() {
  MouseRegs.ax = 0;
  CallDriver();
  // Function 0 leaves ax at 0 when no mouse driver answers.
  if (MouseRegs.ax == 0) {
    machine::PrintText("Microsoft muis NOT found");
    machine::EndRun(1);
  }
  machine::SetScreenMode(12);
  machine::ResetTextWindow();
  DrawWorkScreen();
  SetUpPointer();
  currentColour = 0;
  ShowPointer();
  EditorLoop();
}

void DrawWorkScreen() {
  // The mode change left the cursor at row 1, column 1 and the colour at 15.
  machine::PrintText("PIXLOOM ICON EDITOR");

  machine::SetColour(3);
  // Text cells are 8 x 16 pixels in this mode, so the eight characters from row 3, column 2 cover
  // x 8..71, y 32..47. EditorLoop tests for those pixels: move an item and its click range must
  // move too.
  machine::PlaceCursor(3, 2);
  machine::PrintText(MenuItem("LOAD"));
  machine::PlaceCursor(5, 2);
  machine::PrintText(MenuItem("SAVE"));
  machine::PlaceCursor(7, 2);
  machine::PrintText(MenuItem("QUIT"));

  machine::SetColour(15);
  machine::DrawLine(100, 20, 100, 480);
  machine::DrawLine(1, 20, 640, 20);
  for (int k = 0; k <= 40; ++k) machine::DrawLine(150 + 11 * k, 47, 150 + 11 * k, 432);
  for (int k = 0; k <= 35; ++k) machine::DrawLine(150, 47 + 11 * k, 590, 47 + 11 * k);

  machine::DrawLine(600, 47, 630, 47);
  machine::DrawLine(600, 47, 600, 368);
  machine::DrawLine(630, 47, 630, 368);
  machine::DrawLine(600, 368, 630, 368);
  for (int i = 0; i <= 15; ++i) {
    machine::SetColour(i);
    // Colour i fills y 48 + 20i to 67 + 20i, the band PickColour maps back to i.
    for (int j = 1; j <= 20; ++j) machine::DrawLine(601, 47 + 20 * i + j, 629, 47 + 20 * i + j);
  }
}

void SetUpPointer() {
  MouseRegs.ax = 4;
  MouseRegs.cx = 200;
  MouseRegs.dx = 100;
  CallDriver();
  MouseRegs.ax = 10;
  MouseRegs.bx = 0;
  MouseRegs.cx = -1;  // 0xFFFF, the screen mask
  MouseRegs.dx = 0x7700;
  CallDriver();
  MouseRegs.ax = 7;
  MouseRegs.cx = 0;
  MouseRegs.dx = 639;
  CallDriver();
  MouseRegs.ax = 8;
  MouseRegs.cx = 0;
  MouseRegs.dx = 450;
  CallDriver();
}

// Function 0 resets the driver, which hides the pointer but also moves it. That is why
// RestorePointer sets the position again before showing it.
void HidePointer() {
  MouseRegs.ax = 0;
  CallDriver();
}

void ShowPointer() {
  MouseRegs.ax = 1;
  CallDriver();
}

void RestorePointer() {
  MouseRegs.ax = 4;
  MouseRegs.cx = clickX;
  MouseRegs.dx = clickY;
  CallDriver();
  ShowPointer();
}

void QuitEditor() {
  HidePointer();
  machine::SetScreenMode(0);
  machine::SetColour(7);
  machine::PrintText("Thank you for using PIXLOOM ICON EDITOR");
  machine::PrintText("");
  machine::EndRun(0);
}

}  // namespace editor
