/*
 * Holds the state the editor's functions share, and can put it back to its starting values for
 * another run in the same process.
 */
#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {

int16_t currentColour = 0;
int16_t cellRow = 0;
int16_t cellColumn = 0;
int16_t clickX = 0;
int16_t clickY = 0;
// Cells count from 1, hence the extra slot.
std::array<int16_t, kCellCount + 1> IconImage{};
Text fileName;
int16_t progressCount = 0;
int16_t progressColumn = 0;
Text transferChar;
MouseRegisters MouseRegs{};

// A variable added above needs its line here, or its value carries into the next run.
void ResetEditorState() {
  currentColour = 0;
  cellRow = 0;
  cellColumn = 0;
  clickX = 0;
  clickY = 0;
  IconImage.fill(0);
  fileName.clear();
  progressCount = 0;
  progressColumn = 0;
  transferChar.clear();
  MouseRegs = {};
}

}  // namespace editor
