// COM1: and COM2: on Windows' serial ports, set up through their DCB.
#include <windows.h>

#include "machine/error.h"
#include "machine/platform_files.h"
#include "machine/win32/utf16.h"
#include "machine/win32/win32_errors.h"

namespace machine::platform {

std::string DefaultSerialPort(int index) { return index == 0 ? "\\\\.\\COM1" : "\\\\.\\COM2"; }

// Opens the port just to change its settings and closes it again; the rest of the DCB, read first,
// goes back as it was. Returns 0 or an error number.
int SetUpSerialPort(const std::string& port, const dosname::SerialOptions& options) {
  const HANDLE handle = CreateFileW(win32::Wide(port).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return win32::PortOpenError(GetLastError());
  DCB line{};
  // GetCommState needs the size set beforehand.
  line.DCBlength = sizeof line;
  int number = 0;
  if (!GetCommState(handle, &line)) {
    number = kDeviceUnavailable;  // not a serial port
  } else {
    line.BaudRate = static_cast<DWORD>(options.speed);
    line.ByteSize = static_cast<BYTE>(options.dataBits);
    // Win32 has no other mode than binary for serial lines.
    line.fBinary = TRUE;
    line.fParity = options.parity != 'N';
    switch (options.parity) {
      case 'E': line.Parity = EVENPARITY; break;
      case 'O': line.Parity = ODDPARITY; break;
      case 'M': line.Parity = MARKPARITY; break;
      case 'S': line.Parity = SPACEPARITY; break;
      default: line.Parity = NOPARITY; break;
    }
    // stopTenths is tenths of a stop bit: 10 is one, 15 one and a half, and any other value, such
    // as 20, two.
    line.StopBits = options.stopTenths == 10 ? ONESTOPBIT : options.stopTenths == 15 ? ONE5STOPBITS : TWOSTOPBITS;
    if (!SetCommState(handle, &line)) number = kDeviceIOError;
  }
  CloseHandle(handle);
  return number;
}

}  // namespace machine::platform
