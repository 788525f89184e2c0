// Editor code that reaches for the desktop host.
#include "host/sdl/sdl_host.h"
#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {

void OpenOwnWindow() { sdlhost::SdlHost host; }

}  // namespace editor
