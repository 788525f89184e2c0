// LOAD and SAVE: the name typed on row 29, a 40-block progress bar while the
// 1,400 bytes go one by one, and the row given back blank. No mistake at the
// prompt costs the picture: Escape cancels, and a file that fails, or holds
// no picture, shows its message on the row and leaves everything as it was.
#include <array>
#include <cstdint>

#include "editor/editor.h"
#include "icon_format/icon_format.h"
#include "machine/display.h"
#include "machine/error.h"
#include "machine/files.h"
#include "machine/keyboard.h"
#include "editor/forbidden.h"

namespace editor {
namespace {

constexpr int kPromptRow = 29;
constexpr int kPromptColumn = 20;
constexpr int kFieldColumn = 31;
constexpr int kFieldWidth = 45;
constexpr int kRowWidth = 57;  // prompt and field together, columns 20..76
constexpr int kBytesPerBlock = 35;
constexpr int kBlock = 219;

void BlankPromptRow() {
  machine::PlaceCursor(kPromptRow, kPromptColumn);
  machine::PrintText(machine::Spaces(kRowWidth));
}

// Asks for the name and blanks the row again. False when Escape cancelled.
bool AskFileName() {
  machine::SetColour(14);
  machine::PlaceCursor(kPromptRow, kPromptColumn);
  machine::PrintText("FILE NAME: ");
  machine::SetColour(15);
  fileName = EditField(kPromptRow, kFieldColumn, kFieldWidth);
  BlankPromptRow();
  return !fileName.empty();
}

// The message of a failure on the prompt row, file 1 closed, the bell, and
// the pointer back where the command was started.
void ShowFailure(int number) {
  machine::files::CloseAll();
  BlankPromptRow();
  machine::SetColour(12);
  machine::PlaceCursor(kPromptRow, kPromptColumn);
  machine::PrintText(machine::ErrorMessage(number));
  machine::Beep();
  RestorePointer();
}

// Runs one step with the file; a failure is shown and ends the command.
template <typename Step>
bool FileStep(Step step) {
  try {
    step();
    return true;
  } catch (const machine::Failure& failure) {
    ShowFailure(failure.number);
    return false;
  }
}

// Before each byte: a block every 35 bytes, at columns 20..59.
void ProgressStep() {
  ++progressCount;
  if (progressCount == kBytesPerBlock) {
    ++progressColumn;
    machine::PlaceCursor(kPromptRow, kPromptColumn - 1 + progressColumn);
    machine::PrintText(machine::Chr(kBlock));
    progressCount = 0;
  }
}

void StartProgress() {
  progressCount = 0;
  progressColumn = 0;
}

}  // namespace

void LoadIcon() {
  HidePointer();
  if (!AskFileName()) {
    RestorePointer();
    return;
  }
  machine::SetColour(4);  // the progress blocks' colour
  if (!FileStep([] { machine::OpenByteFile(fileName, machine::WhenMissing::kFail, machine::Access::kRead); })) return;
  StartProgress();
  // The file is read into a scratch picture, which replaces IconImage only
  // when it holds 1,400 colours.
  std::array<uint8_t, kCellCount> loaded{};
  for (int p = 1; p <= kCellCount; ++p) {
    ProgressStep();
    transferChar = machine::Chr(32);
    if (!FileStep([p] { machine::ReadByteAt(p, transferChar); })) return;
    loaded[static_cast<size_t>(p - 1)] = static_cast<uint8_t>(machine::Asc(transferChar));
  }
  if (!FileStep([] { machine::CloseByteFile(); })) return;
  BlankPromptRow();
  if (iconfile::FirstBadOffset(loaded.data(), loaded.size()) >= 0) {
    ShowFailure(machine::kIllegalFunctionCall);
    return;
  }
  for (int p = 1; p <= kCellCount; ++p) {
    IconImage[static_cast<size_t>(p)] =
        static_cast<int16_t>(iconfile::ColourOfByte(loaded[static_cast<size_t>(p - 1)]));
  }
  RedrawImage();
  RestorePointer();
}

void SaveIcon() {
  HidePointer();
  if (!AskFileName()) {
    RestorePointer();
    return;
  }
  machine::SetColour(4);
  if (!FileStep([] { machine::OpenByteFile(fileName, machine::WhenMissing::kCreate, machine::Access::kWrite); }))
    return;
  StartProgress();
  // Room for every byte first, so a full disk leaves an old file whole.
  if (!FileStep([] { machine::ReserveBytes(kCellCount); })) return;
  for (int p = 1; p <= kCellCount; ++p) {
    ProgressStep();
    transferChar = machine::Chr(IconImage[static_cast<size_t>(p)] + iconfile::kColourBase);
    if (!FileStep([p] { machine::WriteByteAt(p, transferChar); })) return;
  }
  if (!FileStep([] { machine::CloseByteFile(); })) return;
  BlankPromptRow();
  RestorePointer();
}

}  // namespace editor
