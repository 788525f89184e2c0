// The Windows host's events, one a line (event_echo.h).
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "host/win32/win32_host.h"
#include "tests/window/event_echo.h"

int main() {
  _setmode(_fileno(stdout), _O_BINARY);  // one "\n" a line, as the tests read them
  win32host::Win32Host host;
  return EchoEvents(host);
}
