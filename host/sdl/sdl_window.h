// The window: opened at the largest whole scale of the screen that fits the
// desktop's usable area, resizable down to 640 x 480, titled, with Pixloom's
// icon, the desktop pointer hidden over it and text input on.
#pragma once

struct SDL_Window;

namespace sdlhost {

// Null when SDL cannot make the window.
SDL_Window* CreateWindow();
void DestroyWindow(SDL_Window* window);

}  // namespace sdlhost
