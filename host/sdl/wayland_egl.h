// SDL 2.26 loads EGL and a whole GL driver (tens of megabytes) for every
// Wayland window, though Pixloom never draws with GL: it presents in buffers
// of its own (wayland_surface). So before the window is made, SDL is given an
// EGL that offers window surfaces and no contexts (window_egl.cpp), carried
// in the program and loaded from memory. A user's own choice of GL or EGL
// library (SDL_VIDEO_GL_DRIVER, SDL_VIDEO_EGL_DRIVER) is kept, and where the
// module cannot be loaded SDL loads the system's as before.
#pragma once

namespace sdlhost {

// On SDL's Wayland driver, points SDL at the window-only EGL; elsewhere does
// nothing. Call after the video subsystem started, before the window.
void OfferWindowOnlyEgl();

}  // namespace sdlhost
