// Editor code that opens a window of its own through SDL, whose headers sit
// on the system's include path where no include root can hide them.
#include <SDL2/SDL.h>

#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {

void OpenOwnWindow() { SDL_CreateWindow("Pixloom", 0, 0, 640, 480, 0); }

}  // namespace editor
