// File 1 on Windows: one handle opened with the wide-character calls. A
// disk file's transfers are plain ones; a device's or a pipe's are
// overlapped, and one stays outstanding while it cannot move (kNotYet),
// and is looked at again on the next call, so that none holds the window.
// The names Windows keeps for its devices (CON, PRN, AUX, NUL, COM1..9,
// LPT1..9, with or without an extension) are those devices, as they were
// DOS's, and never files.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "machine/error.h"
#include "machine/platform_files.h"
#include "machine/win32/win32_errors.h"
#include "machine/win32/utf16.h"
#include "machine/win32/win32_replace.h"

namespace machine::platform {
namespace {

using win32::Wide;

struct HostFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool sequential = false;
  bool port = false;  // a serial port: its output queue can be read
  int64_t position = 0;
  // A device's or a pipe's transfer still under way.
  bool pending = false;
  bool pendingRead = false;
  OVERLAPPED request{};
  std::string buffer;   // what the transfer moves
  std::string carried;  // bytes read beyond what the caller took
  // Written for a SAVE as a new file (handle) that takes the old one's place
  // at the flush (win32_replace.h).
  bool replacing = false;
  win32::Replacement replacement;
};
// The host's side of file 1 (files.cpp keeps the DOS side, file1).
HostFile hostFile;
HANDLE transferDone = nullptr;

// A disk file is opened for plain transfers; a device or a pipe, opened
// again, for overlapped ones.
HANDLE OpenHandle(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// A file with the read-only attribute is never written, whoever asks (Wine
// lets root open one for writing).
bool ReadOnly(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileInformationByHandle(handle, &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool IsSequential(HANDLE handle) {
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

void Adopt(HANDLE handle, bool sequential) {
  hostFile = HostFile{};
  hostFile.handle = handle;
  hostFile.sequential = sequential;
  DCB line{};
  line.DCBlength = sizeof line;
  hostFile.port = sequential && GetCommState(handle, &line);
  if (hostFile.port) {
    // A read takes what has come and a write never times out by itself:
    // the file services' own timeout counts.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    SetCommTimeouts(handle, &timeouts);
  }
}

// The device a name stands for, with or without an extension: "" for a
// file name.
std::string ReservedDevice(const std::string& entry) {
  std::string name = entry.substr(0, entry.find('.'));
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (name == device) return name;
  }
  if (name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '1' && name[3] <= '9')
    return name;
  return "";
}

size_t LastSlash(const std::string& path) { return path.find_last_of("/\\"); }

// Windows' own device, opened for what the command needs and nothing more.
int OpenDevice(const std::string& device, Access access, OpenedFile& opened) {
  std::wstring name = L"\\\\.\\" + Wide(device);
  // The console's two halves have names of their own.
  if (device == "CON") name = access == Access::kRead ? L"CONIN$" : L"CONOUT$";
  const DWORD mode = access == Access::kRead ? GENERIC_READ : GENERIC_WRITE;
  const HANDLE handle = CreateFileW(name.c_str(), mode, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) return win32::TransferError(error);
    return kDeviceUnavailable;  // no such device here (no printer, no port)
  }
  Adopt(handle, true);
  opened.sequential = true;
  opened.writable = access == Access::kWrite;
  return 0;
}

// The first mode granted (FirstModeGranted): a file with the read-only
// attribute is refused writing, and a folder is refused in every mode. A
// pipe or a device gets only the access the command needs.
DWORD OpenInFirstMode(const std::wstring& path, Access access, OpenedFile& opened) {
  DWORD refusal = ERROR_ACCESS_DENIED;
  const int answer = FirstModeGranted([&](OpenMode asked) -> int {
    const DWORD mode = asked == OpenMode::kReadWrite   ? DWORD{GENERIC_READ | GENERIC_WRITE}
                       : asked == OpenMode::kWriteOnly ? DWORD{GENERIC_WRITE}
                                                       : DWORD{GENERIC_READ};
    HANDLE handle = OpenHandle(path, mode, OPEN_EXISTING);
    if (handle != INVALID_HANDLE_VALUE && (mode & GENERIC_WRITE) != 0 && ReadOnly(handle)) {
      CloseHandle(handle);
      handle = INVALID_HANDLE_VALUE;
      SetLastError(ERROR_ACCESS_DENIED);
    }
    if (handle != INVALID_HANDLE_VALUE) {
      const bool sequential = IsSequential(handle);
      bool writable = (mode & GENERIC_WRITE) != 0;
      if (sequential) {
        CloseHandle(handle);
        writable = access == Access::kWrite;
        handle = OpenHandle(path, writable ? GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
        if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
      }
      Adopt(handle, sequential);
      opened.sequential = sequential;
      opened.writable = writable;
      return ERROR_SUCCESS;
    }
    refusal = GetLastError();
    return refusal == ERROR_ACCESS_DENIED ? kRefused : static_cast<int>(refusal);
  });
  return answer == kRefused ? refusal : static_cast<DWORD>(answer);
}

void Forget() {
  if (hostFile.replacing) {
    win32::AbandonReplacement(hostFile.replacement);
  } else if (hostFile.handle != INVALID_HANDLE_VALUE) {
    CloseHandle(hostFile.handle);
  }
  hostFile = HostFile{};
}

// A SAVE writes a new file that takes the old one's place in one step
// (and a new name appears only once its file is whole), where it can;
// otherwise the file is written in place. Returns 0 or an error number.
int BeginSave(const std::wstring& path, HANDLE original) {
  win32::Replacement replacement;
  const DWORD error = win32::BeginReplacement(path, original, replacement);
  if (error == win32::kInPlace) return 0;
  if (error != ERROR_SUCCESS) {
    if (original != INVALID_HANDLE_VALUE) CloseHandle(original);
    hostFile = HostFile{};
    return original != INVALID_HANDLE_VALUE ? win32::OpenError(error) : win32::CreateError(error);
  }
  hostFile = HostFile{};
  hostFile.handle = replacement.file;
  hostFile.replacing = true;
  hostFile.replacement = replacement;
  return 0;
}

// Starts a transfer of hostFile.buffer at the position, or looks at the one
// under way. Returns the bytes moved, or sets error: kNotYet while a
// device's or a pipe's transfer is still under way.
size_t Transfer(bool reading, int& error) {
  error = 0;
  if (!hostFile.sequential) {
    LARGE_INTEGER at{};
    at.QuadPart = hostFile.position;
    DWORD moved = 0;
    const auto size = static_cast<DWORD>(hostFile.buffer.size());
    const BOOL done = SetFilePointerEx(hostFile.handle, at, nullptr, FILE_BEGIN) &&
                      (reading ? ReadFile(hostFile.handle, hostFile.buffer.data(), size, &moved, nullptr)
                               : WriteFile(hostFile.handle, hostFile.buffer.data(), size, &moved, nullptr));
    const DWORD failed = done ? ERROR_SUCCESS : GetLastError();
    if (!done && !(reading && failed == ERROR_HANDLE_EOF)) error = win32::TransferError(failed);
    return moved;
  }
  if (!hostFile.pending) {
    if (transferDone == nullptr) transferDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    hostFile.request = OVERLAPPED{};
    hostFile.request.Offset = static_cast<DWORD>(hostFile.position & 0xFFFFFFFF);
    hostFile.request.OffsetHigh = static_cast<DWORD>(hostFile.position >> 32);
    hostFile.request.hEvent = transferDone;
    ResetEvent(transferDone);
    const auto size = static_cast<DWORD>(hostFile.buffer.size());
    const BOOL done = reading ? ReadFile(hostFile.handle, hostFile.buffer.data(), size, nullptr, &hostFile.request)
                              : WriteFile(hostFile.handle, hostFile.buffer.data(), size, nullptr, &hostFile.request);
    const DWORD started = done ? ERROR_SUCCESS : GetLastError();
    if (started != ERROR_SUCCESS && started != ERROR_IO_PENDING) {
      error =
          reading && (started == ERROR_HANDLE_EOF || started == ERROR_BROKEN_PIPE) ? 0 : win32::TransferError(started);
      return 0;
    }
    hostFile.pending = true;
    hostFile.pendingRead = reading;
  }
  DWORD moved = 0;
  if (!GetOverlappedResult(hostFile.handle, &hostFile.request, &moved, FALSE)) {
    const DWORD failed = GetLastError();
    if (failed == ERROR_IO_INCOMPLETE) {
      error = kNotYet;
      return 0;
    }
    hostFile.pending = false;
    error = reading && (failed == ERROR_HANDLE_EOF || failed == ERROR_BROKEN_PIPE) ? 0 : win32::TransferError(failed);
    return 0;
  }
  hostFile.pending = false;
  // A device that took nothing has not moved yet (a port's read that found
  // no byte).
  if (moved == 0 && (hostFile.port || !reading)) error = kNotYet;
  return moved;
}

}  // namespace

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ListDirectory(const std::string& path, std::vector<std::string>& names) {
  WIN32_FIND_DATAW found{};
  const HANDLE listing = FindFirstFileW((Wide(path) + L"\\*").c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) return false;
  do {
    names.push_back(win32::Utf8(found.cFileName));
  } while (FindNextFileW(listing, &found));
  FindClose(listing);
  return true;
}

std::string NullDevicePath() { return "\\\\.\\NUL"; }

int Open(const std::string& root, const std::string& path, WhenMissing whenMissing, Access access, OpenedFile& opened) {
  Forget();
  if (path == NullDevicePath()) return OpenDevice("NUL", access, opened);
  const size_t slash = LastSlash(path);
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  // A folder under drive C: named as a device is no folder.
  for (size_t at = path.starts_with(root) ? root.size() : 0; at < slash;) {
    const size_t next = path.find_first_of("/\\", at + 1);
    if (!ReservedDevice(path.substr(at + 1, next - at - 1)).empty()) return kPathNotFound;
    at = next;
  }
  if (const std::string device = ReservedDevice(path.substr(slash + 1)); !device.empty()) {
    // The device is in every folder that exists, and in no other.
    return IsDirectory(folder) ? OpenDevice(device, access, opened) : kPathNotFound;
  }
  const std::wstring wide = Wide(path);
  DWORD error = OpenInFirstMode(wide, access, opened);
  if (error == ERROR_FILE_NOT_FOUND) {
    if (!IsDirectory(folder)) return kPathNotFound;
    if (whenMissing == WhenMissing::kFail) return kFileNotFound;
    if (access == Access::kWrite) {
      if (const int number = BeginSave(wide, INVALID_HANDLE_VALUE); number != 0 || hostFile.replacing) {
        opened.sequential = false;
        opened.writable = true;
        return number;
      }
    }
    const HANDLE created = OpenHandle(wide, GENERIC_WRITE, CREATE_NEW);
    if (created == INVALID_HANDLE_VALUE) return win32::CreateError(GetLastError());
    CloseHandle(created);
    error = OpenInFirstMode(wide, access, opened);
  }
  if (error != ERROR_SUCCESS) return win32::OpenError(error);
  if (access == Access::kWrite && opened.writable && !opened.sequential) return BeginSave(wide, hostFile.handle);
  return 0;
}

int Seek(int64_t offset) {
  hostFile.position = offset;
  return 0;
}

Moved Read(char* data, size_t size) {
  if (!hostFile.carried.empty()) {
    const size_t taken = std::min(size, hostFile.carried.size());
    std::memcpy(data, hostFile.carried.data(), taken);
    hostFile.carried.erase(0, taken);
    return {taken, 0};
  }
  if (!hostFile.pending) hostFile.buffer.assign(size, '\0');
  int error = 0;
  const size_t got = Transfer(true, error);
  if (got == 0) return {0, error};
  const size_t taken = std::min(size, got);
  std::memcpy(data, hostFile.buffer.data(), taken);
  hostFile.carried.assign(hostFile.buffer.data() + taken, got - taken);
  return {taken, 0};
}

Moved Write(const char* data, size_t size) {
  if (!hostFile.pending) hostFile.buffer.assign(data, size);
  int error = 0;
  const size_t put = Transfer(false, error);
  return {put, error};
}

int Reserve(int32_t count) {
  FILE_ALLOCATION_INFO room{};
  room.AllocationSize.QuadPart = count;
  if (SetFileInformationByHandle(hostFile.handle, FileAllocationInfo, &room, sizeof room)) return 0;
  return win32::TransferError(GetLastError());
}

int Sync(void (*between)()) {
  if (hostFile.replacing) {
    const DWORD error = win32::CommitReplacement(hostFile.replacement, between);
    hostFile.replacing = false;
    hostFile.handle = INVALID_HANDLE_VALUE;  // closed by the commit
    return error == ERROR_SUCCESS ? 0 : win32::TransferError(error);
  }
  return FlushFileBuffers(hostFile.handle) ? 0 : win32::TransferError(GetLastError());
}

bool OutputQueued(int& bytes) {
  COMSTAT status{};
  DWORD errors = 0;
  if (!hostFile.port || !ClearCommError(hostFile.handle, &errors, &status)) return false;
  bytes = static_cast<int>(status.cbOutQue);
  return true;
}

int Close(bool failed) {
  if (hostFile.replacing) {
    // A new file not put in place by the flush is dropped; the old one stays.
    Forget();
    return 0;
  }
  if (hostFile.handle == INVALID_HANDLE_VALUE) {
    hostFile = HostFile{};
    return 0;
  }
  if (hostFile.port && failed) PurgeComm(hostFile.handle, PURGE_TXABORT | PURGE_TXCLEAR);
  if (hostFile.pending) {
    // A transfer given up: it is cancelled and its end waited for, so that
    // nothing writes into the buffer after it is gone.
    CancelIoEx(hostFile.handle, &hostFile.request);
    DWORD moved = 0;
    GetOverlappedResult(hostFile.handle, &hostFile.request, &moved, TRUE);
  }
  const int number = CloseHandle(hostFile.handle) ? 0 : win32::TransferError(GetLastError());
  hostFile = HostFile{};
  return number;
}

bool WaitReady(bool /*reading*/, int ms) {
  if (!hostFile.pending) {
    // A port's read that found nothing: nothing signals the next byte.
    ::Sleep(static_cast<DWORD>(ms));
    return true;
  }
  return WaitForSingleObject(hostFile.request.hEvent, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

void Sleep(int ms) { ::Sleep(static_cast<DWORD>(ms)); }

}  // namespace machine::platform
