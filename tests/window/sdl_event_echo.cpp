// The desktop host's events, one a line (event_echo.h).
#include "host/sdl/sdl_host.h"
#include "tests/window/event_echo.h"

int main() {
  sdlhost::SdlHost host;
  return EchoEvents(host);
}
