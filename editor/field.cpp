#include "editor/editor.h"
#include "machine/display.h"
#include "machine/keyboard.h"
#include "editor/forbidden.h"

namespace editor {
namespace {

constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kBackspace = 8;
constexpr int kScanRight = 77;
constexpr int kScanLeft = 75;
constexpr int kScanDelete = 83;
constexpr int kFillCharacter = 250;  // the small centred dot a blank cell shows

// The whole screen becomes the text window again and the shown cursor goes
// to the edit position, so each echo lands in its own cell whatever the last
// line end did to the text position.
void PlaceFieldCursor(int row, int column, int editPosition) {
  machine::ResetTextWindow();
  machine::PlaceCursor(row, column + editPosition - 1, 1);
}

}  // namespace

Text EditField(int row, int column, int width) {
  int16_t editPosition = 1;
  Text fieldBuffer = machine::Spaces(width);
  PlaceFieldCursor(row, column, editPosition);
  machine::PrintText(machine::RepeatChar(width, kFillCharacter));
  int16_t lastKeyCode = 0;
  Text keyText;
  Text result;

  for (;;) {
    machine::ResetTextWindow();
    PlaceFieldCursor(row, column, editPosition);
    do {
      PlaceFieldCursor(row, column, editPosition);
      keyText = machine::PollKey();
    } while (keyText.empty());
    lastKeyCode = static_cast<int16_t>(machine::Asc(keyText));
    if (lastKeyCode == kEnter) {
      result = fieldBuffer;
      break;
    }

    if (lastKeyCode == 0) {
      // A lone character 0 (only redirected input gives one) has no scan
      // code to take: that fails.
      const int scanCode = machine::CodeAt(keyText, 2);
      if (scanCode == kScanRight) {
        ++editPosition;
      } else if (scanCode == kScanLeft) {
        --editPosition;
      } else if (scanCode == kScanDelete) {
        machine::SetCharAt(fieldBuffer, editPosition, ' ');
        PlaceFieldCursor(row, column, editPosition);
        machine::PrintText(machine::Chr(kFillCharacter));
      }
    } else if (lastKeyCode < 32) {
      // Backspace at the first position does nothing, not even beep.
      if (lastKeyCode == kBackspace && editPosition > 1) {
        --editPosition;
        machine::SetCharAt(fieldBuffer, editPosition, ' ');
        machine::ResetTextWindow();
        PlaceFieldCursor(row, column, editPosition);
        machine::PrintText(machine::Chr(kFillCharacter));
      }
    } else {
      machine::SetCharAt(fieldBuffer, editPosition, lastKeyCode);
      PlaceFieldCursor(row, column, editPosition);
      if (keyText == " ") {
        machine::PrintText(machine::Chr(kFillCharacter));
      } else {
        machine::PrintText(keyText);
      }
      ++editPosition;
    }

    // Left at the first position: back to it, with the bell.
    if (editPosition < 1) {
      editPosition = 1;
      machine::Beep();
    }
    // Past the last character: the edit ends without Enter.
    if (width < editPosition) {
      result = fieldBuffer;
      break;
    }
    // Escape discards whatever was typed.
    if (lastKeyCode == kEscape) {
      result = Text();
      break;
    }
  }
  return result;
}

}  // namespace editor
