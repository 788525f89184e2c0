// The messages of host errors (errno values) on a POSIX system.
#pragma once

namespace machine::posix {

// On a transfer, a flush or a close.
int TransferError(int error);
// On opening an existing name.
int OpenError(int error);
// On creating a missing file.
int CreateError(int error);
// On opening a serial port to set it up.
int PortOpenError(int error);

}  // namespace machine::posix
