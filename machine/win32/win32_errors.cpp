/*
 * Turns Windows error codes into the program's error numbers, with no state kept. Three of the
 * switches form a chain: CreateError passes what it does not list to OpenError, which passes its
 * own rest to TransferError, so an earlier listing overrides a later one. PortOpenError stands
 * apart, with its own default.
 */
#include "machine/win32/win32_errors.h"

#include "machine/error.h"

namespace machine::win32 {

int TransferError(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kDiskFull;
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT: return kPermissionDenied;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE: return kDeviceIOError;  // a pipe's reader went away
    case ERROR_NOT_READY: return kDiskNotReady;
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
    case ERROR_BAD_NETPATH:
    case ERROR_FILE_OFFLINE:
    case ERROR_NOT_SUPPORTED: return kDeviceUnavailable;
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT: return kDeviceTimeout;
    // ERROR_ACCESS_DENIED ends here, and so would ERROR_SUCCESS: callers must test for success
    // first.
    default: return kPathFileAccessError;
  }
}

int OpenError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return kPathNotFound;
    // Windows' reserved characters, and names or paths too long for it.
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_PATHNAME: return kBadFileName;
    // A sharing violation on opening, for example, comes out as kPermissionDenied.
    default: return TransferError(error);
  }
}

int CreateError(DWORD error) {
  switch (error) {
    // Caught before the chain, where a full disk would give kDiskFull instead.
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_CANNOT_MAKE: return kTooManyFiles;
    case ERROR_WRITE_PROTECT: return kPermissionDenied;
    default: return OpenError(error);
  }
}

int PortOpenError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_INVALID_NAME:
    case ERROR_NOT_SUPPORTED: return kDeviceUnavailable;
    // Differs from TransferError, which makes this code kPermissionDenied.
    case ERROR_SHARING_VIOLATION: return kDeviceTimeout;
    default: return kDeviceIOError;
  }
}

}  // namespace machine::win32
