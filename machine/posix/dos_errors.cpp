/*
 * Turns errno values into the file services' error numbers, with a table for each kind of
 * operation, since one errno can call for different messages: ENOSPC is kDiskFull on a transfer
 * but kTooManyFiles on creating a name. OpenError settles the errors of the path itself and leaves
 * the rest to TransferError.
 */
#include "machine/posix/dos_errors.h"

#include <cerrno>

#include "machine/error.h"

namespace machine::posix {

int TransferError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EAGAIN:
    case EDEADLK:
    case ENOLCK:
    case ETXTBSY:
    case EROFS: return kPermissionDenied;
    case EIO: return kDeviceIOError;
    case ENXIO:
    case ENODEV: return kDeviceUnavailable;
    case EPIPE: return kDeviceIOError;  // the reader at the pipe's other end went away
    case ENOMEDIUM: return kDiskNotReady;
    case ETIMEDOUT: return kDeviceTimeout;
    // Zero would land here as well, so call this only after a failure.
    default: return kPathFileAccessError;
  }
}

int OpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP: return kPathNotFound;
    case ENAMETOOLONG: return kBadFileName;
    // EROFS thus gives kPermissionDenied, but EACCES falls to the default there and gives
    // kPathFileAccessError.
    default: return TransferError(error);
  }
}

int CreateError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EMLINK: return kTooManyFiles;
    case EROFS: return kPermissionDenied;
    case ENAMETOOLONG: return kBadFileName;
    case EIO: return kDeviceIOError;
    default: return kPathFileAccessError;
  }
}

int PortOpenError(int error) {
  switch (error) {
    // A port that opens with EIO has no hardware behind it.
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EIO:
    case EACCES:
    case EPERM:
    case ENOTDIR: return kDeviceUnavailable;
    case EBUSY: return kDeviceTimeout;
    default: return kDeviceIOError;
  }
}

}  // namespace machine::posix
