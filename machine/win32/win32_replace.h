// SAVE over a file on Windows, in one step: the new contents go into a file
// of their own beside the old one, which is flushed and then takes the old
// one's place (ReplaceFileW, which keeps the old file's attributes and
// security; MoveFileExW with write-through for a new name), so that any
// reader, a crash or a power cut finds the old file or the new one, whole.
#pragma once

#include <windows.h>

#include <string>

namespace machine::win32 {

struct Replacement {
  HANDLE file = INVALID_HANDLE_VALUE;      // the new file, open for reading and writing
  HANDLE original = INVALID_HANDLE_VALUE;  // the old one, or none for a new name
  std::wstring target;
  std::wstring temporary;
  bool keepsTail = true;  // the old file's bytes past the new ones go with it
};

// Begin's answer when the target is to be written in place: a file with
// several names (a move would part them), or one in a folder where no new
// file can be made.
inline constexpr DWORD kInPlace = 0xFFFFFFFF;

// Starts the new file for target, whose old file is open as original
// (INVALID_HANDLE_VALUE for a new name). Returns ERROR_SUCCESS, kInPlace or
// the host error of making the new file.
DWORD BeginReplacement(const std::wstring& target, HANDLE original, Replacement& replacement);
// Gives the new file the old one's bytes from the new file's end on (unless
// it is not to keep them: a whole new file), with between(), when given,
// called between blocks; flushes it and puts it in the target's place.
// Returns ERROR_SUCCESS or the host error; on failure the target is as it
// was and the new file is gone.
DWORD CommitReplacement(Replacement& replacement, void (*between)());
// Closes both files and removes the new one; the target stays as it was.
void AbandonReplacement(Replacement& replacement);

}  // namespace machine::win32
