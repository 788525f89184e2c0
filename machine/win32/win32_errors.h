// The messages of host errors (GetLastError values) on Windows, and the
// wide-character form of the program's UTF-8 names.
#pragma once

#include <windows.h>

#include <string>

namespace machine::win32 {

// On a transfer, a flush or a close.
int TransferError(DWORD error);
// On opening an existing name.
int OpenError(DWORD error);
// On creating a missing file.
int CreateError(DWORD error);
// On opening a serial port to set it up.
int PortOpenError(DWORD error);

std::wstring Wide(const std::string& utf8);

}  // namespace machine::win32
