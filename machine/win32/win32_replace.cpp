/*
 * Puts a file's new contents together in a hidden temporary file next to the target and then moves
 * that file over it. BeginReplacement fills a Replacement with the handles and names, the new
 * contents go in through its file handle, and then either CommitReplacement or AbandonReplacement
 * ends it. Both of these close the handles, the old file's included, and reset the struct, so a
 * Replacement serves for one save.
 */
#include "machine/win32/win32_replace.h"

#include <vector>

namespace machine::win32 {
namespace {

void CloseBoth(Replacement& replacement) {
  if (replacement.file != INVALID_HANDLE_VALUE) CloseHandle(replacement.file);
  if (replacement.original != INVALID_HANDLE_VALUE) CloseHandle(replacement.original);
  replacement.file = replacement.original = INVALID_HANDLE_VALUE;
}

// The old file's bytes from offset on, to the same offsets of the new file.
DWORD CopyTail(Replacement& replacement, LONGLONG offset, void (*between)()) {
  std::vector<char> block(65536);
  for (;;) {
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    DWORD got = 0;
    if (!SetFilePointerEx(replacement.original, at, nullptr, FILE_BEGIN) ||
        !ReadFile(replacement.original, block.data(), static_cast<DWORD>(block.size()), &got, nullptr))
      return GetLastError();
    // A read at or past the old file's end gives 0 bytes, so nothing is copied when the new file
    // is as long or longer.
    if (got == 0) return ERROR_SUCCESS;
    DWORD put = 0;
    if (!SetFilePointerEx(replacement.file, at, nullptr, FILE_BEGIN) ||
        !WriteFile(replacement.file, block.data(), got, &put, nullptr))
      return GetLastError();
    if (put != got) return ERROR_DISK_FULL;
    offset += got;
    if (between != nullptr) between();
  }
}

}  // namespace

DWORD BeginReplacement(const std::wstring& target, HANDLE original, Replacement& replacement) {
  replacement = Replacement{};
  if (original != INVALID_HANDLE_VALUE) {
    // When the number of names cannot be read, the target is written in place too.
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(original, &information) || information.nNumberOfLinks != 1) return kInPlace;
  }
  const size_t slash = target.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
  // A name of its own in the same folder, so that the move stays on one volume.
  const std::wstring temporary = folder + L"~PIXLOOM-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(GetTickCount64()) + L".TMP";
  const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED ? kInPlace : error;
  }
  // original is taken over here, on success; after kInPlace or an error it is still the caller's
  // to close.
  replacement.file = file;
  replacement.original = original;
  replacement.target = target;
  replacement.temporary = temporary;
  return ERROR_SUCCESS;
}

DWORD CommitReplacement(Replacement& replacement, void (*between)()) {
  LARGE_INTEGER written{};
  // The new file's size is where the tail starts: with 100 bytes written over an old file of 250,
  // bytes 100 to 249 are copied.
  DWORD error = GetFileSizeEx(replacement.file, &written) ? ERROR_SUCCESS : GetLastError();
  if (error == ERROR_SUCCESS && replacement.original != INVALID_HANDLE_VALUE && replacement.keepsTail)
    error = CopyTail(replacement, written.QuadPart, between);
  if (error == ERROR_SUCCESS && !FlushFileBuffers(replacement.file)) error = GetLastError();
  // Noted before CloseBoth, which sets original to INVALID_HANDLE_VALUE.
  const bool replaces = replacement.original != INVALID_HANDLE_VALUE;
  CloseBoth(replacement);
  if (error == ERROR_SUCCESS) {
    // A failed ReplaceFileW falls through to MoveFileExW, whose error is then the one reported.
    const bool moved = (replaces && ReplaceFileW(replacement.target.c_str(), replacement.temporary.c_str(), nullptr,
                                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
                       MoveFileExW(replacement.temporary.c_str(), replacement.target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!moved) error = GetLastError();
  }
  if (error != ERROR_SUCCESS) DeleteFileW(replacement.temporary.c_str());
  replacement = Replacement{};
  return error;
}

void AbandonReplacement(Replacement& replacement) {
  CloseBoth(replacement);
  if (!replacement.temporary.empty()) DeleteFileW(replacement.temporary.c_str());
  replacement = Replacement{};
}

}  // namespace machine::win32
