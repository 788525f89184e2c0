// File services on Windows: the DOS name rules (dosname.h) give a path from
// drive C:'s root, joined under the drive's folder and opened with the
// wide-character calls (Windows itself looks names up without regard to
// case). The names Windows keeps for its devices are those devices, as they
// were DOS's, and never files. Every handle is opened for overlapped
// transfers, so that a device or a pipe that takes its time never holds
// the window still: it is waited on a frame at a time.
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "machine/dosname.h"
#include "machine/error.h"
#include "machine/files.h"
#include "machine/host.h"

namespace machine {
namespace {

std::string driveRoot = ".";
const char* const kDefaultPorts[2] = {"\\\\.\\COM1", "\\\\.\\COM2"};
std::string serialPorts[2] = {kDefaultPorts[0], kDefaultPorts[1]};
void (*transferWatch)(int32_t) = nullptr;

using Clock = std::chrono::steady_clock;
// A pipe or a device in which nothing moves for this long has timed out.
constexpr auto kStillLimit = std::chrono::seconds(5);

struct OpenFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool sequential = false;  // a device or a pipe: no positioning
  bool writable = false;
  bool written = false;
};
OpenFile file1;
HANDLE transferDone = nullptr;  // the event of each overlapped transfer

std::wstring Wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The message of a host error on a transfer, a flush or a close.
int TransferError(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return kDiskFull;
    case ERROR_LOCK_VIOLATION: case ERROR_SHARING_VIOLATION: case ERROR_WRITE_PROTECT: return kPermissionDenied;
    case ERROR_CRC: case ERROR_IO_DEVICE: case ERROR_SECTOR_NOT_FOUND: case ERROR_GEN_FAILURE:
    case ERROR_BROKEN_PIPE: case ERROR_NO_DATA: return kDeviceIOError;
    case ERROR_NOT_READY: return kDiskNotReady;
    case ERROR_DEV_NOT_EXIST: case ERROR_BAD_UNIT: case ERROR_BAD_NETPATH: case ERROR_FILE_OFFLINE:
      return kDeviceUnavailable;
    case ERROR_SEM_TIMEOUT: case ERROR_TIMEOUT: return kDeviceTimeout;
    default: return kPathFileAccessError;
  }
}

int OpenError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_DIRECTORY: return kPathNotFound;
    case ERROR_INVALID_NAME: case ERROR_FILENAME_EXCED_RANGE: case ERROR_BAD_PATHNAME: return kBadFileName;
    default: return TransferError(error);
  }
}

int CreateError(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: case ERROR_CANNOT_MAKE: return kTooManyFiles;
    case ERROR_WRITE_PROTECT: return kPermissionDenied;
    default: return OpenError(error);
  }
}

std::string JoinUnderRoot(const std::vector<std::string>& entries) {
  std::string path = driveRoot;
  for (const std::string& entry : entries) {
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += entry;
  }
  return path;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The device a name stands for, with or without an extension (CON, CON.TXT),
// as Windows keeps them: "" for a file name.
std::string ReservedDevice(const std::string& entry) {
  const std::string name = entry.substr(0, entry.find('.'));
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (name == device) return name;
  }
  if (name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '1' && name[3] <= '9')
    return name;
  return "";
}

HANDLE Open(const std::wstring& path, DWORD access, DWORD disposition) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
}

void Adopt(HANDLE handle, bool writable) {
  file1.handle = handle;
  file1.writable = writable;
  const DWORD type = GetFileType(handle);
  file1.sequential = type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

// A device, opened for what the command needs and nothing more.
DWORD OpenDevice(const std::wstring& path, Access access) {
  const HANDLE handle = Open(path, access == Access::kRead ? GENERIC_READ : GENERIC_WRITE, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  Adopt(handle, access == Access::kWrite);
  file1.sequential = true;
  return ERROR_SUCCESS;
}

// Reading and writing, else writing only, else reading only: the first mode
// granted (a read-only file opens for reading). A folder is refused in
// every mode. A pipe or a device gets only the access the command needs.
DWORD OpenInFirstMode(const std::wstring& path, Access access) {
  DWORD refusal = ERROR_ACCESS_DENIED;
  for (const DWORD mode : {GENERIC_READ | GENERIC_WRITE, DWORD{GENERIC_WRITE}, DWORD{GENERIC_READ}}) {
    const HANDLE handle = Open(path, mode, OPEN_EXISTING);
    if (handle != INVALID_HANDLE_VALUE) {
      const DWORD type = GetFileType(handle);
      if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        CloseHandle(handle);
        return OpenDevice(path, access);
      }
      Adopt(handle, (mode & GENERIC_WRITE) != 0);
      return ERROR_SUCCESS;
    }
    refusal = GetLastError();
    if (refusal != ERROR_ACCESS_DENIED && refusal != ERROR_WRITE_PROTECT) return refusal;
  }
  return refusal == ERROR_WRITE_PROTECT ? refusal : ERROR_ACCESS_DENIED;
}

int OpenDiskFile(const std::string& path, WhenMissing whenMissing, Access access) {
  const std::wstring wide = Wide(path);
  DWORD error = OpenInFirstMode(wide, access);
  if (error == ERROR_FILE_NOT_FOUND) {
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos || !IsDirectory(path.substr(0, slash))) return kPathNotFound;
    if (whenMissing == WhenMissing::kFail) return kFileNotFound;
    const HANDLE created = Open(wide, GENERIC_WRITE, CREATE_NEW);
    if (created == INVALID_HANDLE_VALUE) return CreateError(GetLastError());
    CloseHandle(created);
    error = OpenInFirstMode(wide, access);
  }
  return error == ERROR_SUCCESS ? 0 : OpenError(error);
}

// Windows' own device behind a reserved name, in a folder that exists.
int OpenReservedDevice(const dosname::DosPath& path, const std::string& device, Access access) {
  const std::vector<std::string> folders(path.entries.begin(), path.entries.end() - 1);
  if (!IsDirectory(JoinUnderRoot(folders))) return kPathNotFound;
  std::wstring name = L"\\\\.\\" + Wide(device);
  // The console's two halves have names of their own.
  if (device == "CON") name = access == Access::kRead ? L"CONIN$" : L"CONOUT$";
  const DWORD error = OpenDevice(name, access);
  if (error == ERROR_SUCCESS) return 0;
  const int number = TransferError(error);
  return number == kPathFileAccessError && error != ERROR_ACCESS_DENIED ? kDeviceUnavailable : number;
}

int PortOpenError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_ACCESS_DENIED: case ERROR_DEV_NOT_EXIST:
    case ERROR_INVALID_NAME: return kDeviceUnavailable;
    case ERROR_SHARING_VIOLATION: return kDeviceTimeout;
    default: return kDeviceIOError;
  }
}

// Reads the options of COM1: or COM2: and sets the port up. Returns an
// error number, or 0 when the port took the options.
int SetUpSerialPort(const std::string& port, const std::string& optionText) {
  dosname::SerialOptions options;
  if (!dosname::ParseSerialOptions(optionText, options)) return kBadFileName;
  const HANDLE handle = Open(Wide(port), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return PortOpenError(GetLastError());
  DCB line{};
  line.DCBlength = sizeof line;
  int number = 0;
  if (!GetCommState(handle, &line)) {
    number = kDeviceUnavailable;  // not a serial port
  } else {
    line.BaudRate = static_cast<DWORD>(options.speed);
    line.ByteSize = static_cast<BYTE>(options.dataBits);
    line.fBinary = TRUE;
    line.fParity = options.parity != 'N';
    switch (options.parity) {
      case 'E': line.Parity = EVENPARITY; break;
      case 'O': line.Parity = ODDPARITY; break;
      case 'M': line.Parity = MARKPARITY; break;
      case 'S': line.Parity = SPACEPARITY; break;
      default: line.Parity = NOPARITY; break;
    }
    line.StopBits = options.stopTenths == 10 ? ONESTOPBIT : options.stopTenths == 15 ? ONE5STOPBITS : TWOSTOPBITS;
    if (!SetCommState(handle, &line)) number = kDeviceIOError;
  }
  CloseHandle(handle);
  return number;
}

// Device names with a colon cannot be opened for byte access; a serial port
// is set up first and may fail on its own.
int DeviceError(const dosname::DosPath& path) {
  switch (path.device) {
    case dosname::Device::kUnavailable: return kDeviceUnavailable;
    case dosname::Device::kSerial1:
    case dosname::Device::kSerial2: {
      const int port = path.device == dosname::Device::kSerial1 ? 0 : 1;
      const int number = SetUpSerialPort(serialPorts[port], path.options);
      return number != 0 ? number : kBadFileMode;
    }
    default: return kBadFileMode;
  }
}

void Forget() {
  if (file1.handle != INVALID_HANDLE_VALUE) {
    CancelIo(file1.handle);
    CloseHandle(file1.handle);
  }
  file1 = OpenFile{};
}

[[noreturn]] void FailClosing(int number, const std::source_location& where) {
  Forget();
  RaiseError(number, where);
}

// One overlapped transfer at position (ignored by a device or a pipe),
// waited on a frame at a time with the window kept shown and answered.
// Returns the bytes moved, or sets error: ERROR_HANDLE_EOF at a file's end,
// ERROR_TIMEOUT when nothing moved for the device timeout.
DWORD Transfer(bool write, void* data, DWORD size, int64_t position, DWORD& error) {
  if (transferDone == nullptr) transferDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED request{};
  request.Offset = static_cast<DWORD>(position & 0xFFFFFFFF);
  request.OffsetHigh = static_cast<DWORD>(position >> 32);
  request.hEvent = transferDone;
  ResetEvent(transferDone);
  const BOOL done = write ? WriteFile(file1.handle, data, size, nullptr, &request)
                          : ReadFile(file1.handle, data, size, nullptr, &request);
  error = done ? ERROR_SUCCESS : GetLastError();
  if (error == ERROR_IO_PENDING) {
    const Clock::time_point since = Clock::now();
    while (WaitForSingleObject(transferDone, presenter::kFrameMs) == WAIT_TIMEOUT) {
      presenter::KeepAlive();
      if (Clock::now() - since >= kStillLimit) {
        CancelIoEx(file1.handle, &request);
        DWORD moved = 0;
        GetOverlappedResult(file1.handle, &request, &moved, TRUE);
        error = ERROR_TIMEOUT;
        return moved;
      }
    }
  }
  DWORD moved = 0;
  error = GetOverlappedResult(file1.handle, &request, &moved, FALSE) ? ERROR_SUCCESS : GetLastError();
  return moved;
}

// Checks the transfer's file and position; returns the file offset.
int64_t PositionFor(int32_t position, const std::source_location& where) {
  if (file1.handle == INVALID_HANDLE_VALUE) RaiseError(kBadFileNameOrNumber, where);
  if (position < 1) RaiseError(kIllegalFunctionCall, where);
  // However long the transfer takes, the window is shown once a frame.
  presenter::KeepAlive();
  if (transferWatch != nullptr) transferWatch(position);
  return file1.sequential ? 0 : int64_t{position} - 1;
}

}  // namespace

void OpenByteFile(const Text& name, WhenMissing whenMissing, Access access, std::source_location where) {
  CloseByteFile(where);
  const dosname::DosPath path = dosname::ParseName(name);
  if (path.error != 0) RaiseError(path.error, where);
  if (path.device != dosname::Device::kNone) RaiseError(DeviceError(path), where);
  // A folder of the path named as a device is no folder.
  for (size_t i = 0; i + 1 < path.entries.size(); ++i) {
    if (!ReservedDevice(path.entries[i]).empty()) RaiseError(kPathNotFound, where);
  }
  const std::string device = path.entries.empty() ? "" : ReservedDevice(path.entries.back());
  const int number = device.empty() ? OpenDiskFile(JoinUnderRoot(path.entries), whenMissing, access)
                                    : OpenReservedDevice(path, device, access);
  if (number != 0) FailClosing(number, where);
}

void ReadByteAt(int32_t position, Text& text, std::source_location where) {
  const int64_t offset = PositionFor(position, where);
  DWORD done = 0;
  while (done < text.size()) {
    DWORD error = ERROR_SUCCESS;
    const DWORD got = Transfer(false, text.data() + done, static_cast<DWORD>(text.size() - done), offset + done, error);
    done += got;
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE || (error == ERROR_SUCCESS && got == 0)) break;
    if (error == ERROR_TIMEOUT) RaiseError(kDeviceTimeout, where);
    if (error != ERROR_SUCCESS) RaiseError(TransferError(error), where);
  }
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(done), text.end(), '\0');
}

void WriteByteAt(int32_t position, const Text& text, std::source_location where) {
  const int64_t offset = PositionFor(position, where);
  Text bytes = text;
  DWORD done = 0;
  while (done < bytes.size()) {
    DWORD error = ERROR_SUCCESS;
    const DWORD put = Transfer(true, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), offset + done, error);
    done += put;
    file1.written = file1.written || put > 0;
    if (error == ERROR_TIMEOUT) RaiseError(kDeviceTimeout, where);
    if (error != ERROR_SUCCESS) {
      const int number = TransferError(error);
      if (number == kDiskFull) FailClosing(kDiskFull, where);
      RaiseError(number, where);
    }
    if (put == 0) FailClosing(kDiskFull, where);
  }
}

void ReserveBytes(int32_t count, std::source_location where) {
  if (file1.handle == INVALID_HANDLE_VALUE) RaiseError(kBadFileNameOrNumber, where);
  // A file open for reading only fails at its first write, unreserved.
  if (!file1.writable || file1.sequential || count <= 0) return;
  FILE_ALLOCATION_INFO room{};
  room.AllocationSize.QuadPart = count;
  if (SetFileInformationByHandle(file1.handle, FileAllocationInfo, &room, sizeof room)) return;
  const int number = TransferError(GetLastError());
  if (number == kDiskFull) FailClosing(kDiskFull, where);
  if (number == kDeviceIOError) RaiseError(number, where);
  // A file system that cannot reserve room takes the writes unreserved.
}

void CloseByteFile(std::source_location where) {
  if (file1.handle == INVALID_HANDLE_VALUE) return;
  int number = 0;
  if (file1.written && !file1.sequential && !FlushFileBuffers(file1.handle)) number = TransferError(GetLastError());
  if (!CloseHandle(file1.handle) && number == 0) number = TransferError(GetLastError());
  file1 = OpenFile{};
  if (number != 0) RaiseError(number, where);
}

namespace files {

void SetDriveRoot(const std::string& hostDirectory) { driveRoot = hostDirectory; }
const std::string& DriveRoot() { return driveRoot; }
bool FileOpen() { return file1.handle != INVALID_HANDLE_VALUE; }
void CloseAll() { Forget(); }

void Reset() {
  Forget();
  transferWatch = nullptr;
  serialPorts[0] = kDefaultPorts[0];
  serialPorts[1] = kDefaultPorts[1];
}

void SetTransferWatch(void (*watch)(int32_t position)) { transferWatch = watch; }
void SetSerialPorts(const std::string& first, const std::string& second) {
  serialPorts[0] = first;
  serialPorts[1] = second;
}

}  // namespace files
}  // namespace machine
