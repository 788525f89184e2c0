// Pixloom's own icon on its window, for the desktop's task bar and switcher.
#pragma once

struct SDL_Window;

namespace sdlhost {

void SetWindowIcon(SDL_Window* window);

}  // namespace sdlhost
