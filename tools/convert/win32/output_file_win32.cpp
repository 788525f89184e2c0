// The converter's files on Windows: names are UTF-8 as everywhere else,
// turned into UTF-16 for the system. A file is replaced in one step by the
// file services' own replacement (a new file beside it, flushed, then put in
// its place with the old one's attributes and security); a device, or a
// file that cannot be replaced so (several names, a folder where no file
// can be made), is written directly.
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstring>

#include "machine/win32/utf16.h"
#include "machine/win32/win32_replace.h"
#include "tools/convert/output_file.h"

namespace convert {
namespace {

namespace win32 = machine::win32;

// The reason as the C library words it, as on other systems.
std::string CannotWrite(DWORD error) {
  int number = EIO;
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT: number = EACCES; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: number = ENOENT; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: number = ENOSPC; break;
    case ERROR_DIRECTORY: number = EISDIR; break;
    default: break;
  }
  return std::string("cannot write: ") + std::strerror(number);
}

// ERROR_SUCCESS, or the host error of writing every byte to the handle.
DWORD WriteAll(HANDLE handle, const std::vector<uint8_t>& bytes) {
  DWORD written = 0;
  if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return GetLastError();
  return written == bytes.size() ? ERROR_SUCCESS : ERROR_DISK_FULL;
}

// Writes the bytes to an open device or file and closes it, as cp does.
std::string WriteDirectly(HANDLE handle, const std::vector<uint8_t>& bytes) {
  DWORD error = WriteAll(handle, bytes);
  if (!CloseHandle(handle) && error == ERROR_SUCCESS) error = GetLastError();
  return error == ERROR_SUCCESS ? "" : CannotWrite(error);
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
  // main's argv is in the ANSI code page, which cannot name every file.
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(win32::Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::FILE* OpenInput(const std::string& path) { return _wfopen(win32::Wide(path).c_str(), L"rb"); }

std::string WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::wstring target = win32::Wide(path);
  const HANDLE device = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (device != INVALID_HANDLE_VALUE) {
    if (GetFileType(device) != FILE_TYPE_DISK) return WriteDirectly(device, bytes);
    CloseHandle(device);
  }
  const size_t slash = target.find_last_of(L"\\/");
  if (target.empty() || slash == target.size() - 1) return CannotWrite(ERROR_DIRECTORY);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return CannotWrite(ERROR_DIRECTORY);
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return CannotWrite(ERROR_ACCESS_DENIED);

  HANDLE original = INVALID_HANDLE_VALUE;
  if (exists) {
    original = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (original == INVALID_HANDLE_VALUE) return CannotWrite(GetLastError());
  }
  win32::Replacement replacement;
  const DWORD begun = win32::BeginReplacement(target, original, replacement);
  if (begun != ERROR_SUCCESS) {
    if (original != INVALID_HANDLE_VALUE) CloseHandle(original);
    if (begun != win32::kInPlace) return CannotWrite(begun);
    const HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    exists ? TRUNCATE_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return CannotWrite(GetLastError());
    return WriteDirectly(file, bytes);
  }
  // The picture is the whole new file: nothing of the old one stays.
  replacement.keepsTail = false;
  DWORD error = WriteAll(replacement.file, bytes);
  if (error == ERROR_SUCCESS) {
    error = win32::CommitReplacement(replacement, nullptr);
  } else {
    win32::AbandonReplacement(replacement);
  }
  return error == ERROR_SUCCESS ? "" : CannotWrite(error);
}

}  // namespace convert
