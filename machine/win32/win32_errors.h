// The messages of host errors (GetLastError values) on Windows.
#pragma once

#include <windows.h>

namespace machine::win32 {

// On a transfer, a flush or a close.
int TransferError(DWORD error);
// On opening an existing name.
int OpenError(DWORD error);
// On creating a missing file.
int CreateError(DWORD error);
// On opening a serial port to set it up.
int PortOpenError(DWORD error);

}  // namespace machine::win32
