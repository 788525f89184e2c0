// Writing the converted file on Windows: a file's bytes go to a temporary
// beside it, flushed, then moved over it in one step; a device is written
// directly.
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "tools/convert/output_file.h"

namespace convert {
namespace {

std::wstring Wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The reason as the C library words it, as on other systems.
std::string CannotWrite(DWORD error) {
  int number = EIO;
  switch (error) {
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_WRITE_PROTECT: number = EACCES; break;
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: number = ENOENT; break;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: number = ENOSPC; break;
    case ERROR_DIRECTORY: number = EISDIR; break;
    default: break;
  }
  return std::string("cannot write: ") + std::strerror(number);
}

// Writes the bytes to a device (NUL, CON, a port), as cp writes one.
std::string WriteDevice(HANDLE device, const std::vector<uint8_t>& bytes) {
  DWORD written = 0;
  const bool done = WriteFile(device, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
  const DWORD error = done ? ERROR_SUCCESS : GetLastError();
  CloseHandle(device);
  return done ? "" : CannotWrite(error);
}

}  // namespace

std::string WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::wstring target = Wide(path);
  const HANDLE device = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
  if (device != INVALID_HANDLE_VALUE) {
    if (GetFileType(device) != FILE_TYPE_DISK) return WriteDevice(device, bytes);
    CloseHandle(device);
  }
  const size_t slash = target.find_last_of(L"\\/");
  const std::wstring base = slash == std::wstring::npos ? target : target.substr(slash + 1);
  if (base.empty()) return CannotWrite(ERROR_DIRECTORY);
  const DWORD existing = GetFileAttributesW(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return CannotWrite(ERROR_DIRECTORY);
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) != 0)
    return CannotWrite(ERROR_ACCESS_DENIED);
  // Beside the target, so that the move stays within one volume.
  const std::wstring temporary = target.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"." + base +
                                 L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) return CannotWrite(GetLastError());
  DWORD written = 0;
  bool done = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(file);
  DWORD error = done ? ERROR_SUCCESS : GetLastError();
  if (!CloseHandle(file) && done) {
    done = false;
    error = GetLastError();
  }
  if (done && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    done = false;
    error = GetLastError();
  }
  if (!done) {
    DeleteFileW(temporary.c_str());
    return CannotWrite(error == ERROR_SUCCESS ? ERROR_DISK_FULL : error);
  }
  return "";
}

}  // namespace convert
