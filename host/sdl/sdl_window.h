// Starting SDL's video and making the window. Video starts with the hints
// Pixloom wants and the libraries under it kept from talking on standard
// error; a driver SDL falls back to without a display is no display, and
// one line says why no window can be opened. The window opens at the
// largest whole scale of the screen that fits the desktop's usable area,
// resizable down to 640 x 480, titled, with Pixloom's icon, the desktop
// pointer hidden over it and text input on.
//
// SDL 2.26 loads EGL and a whole GL driver (tens of megabytes) for every
// Wayland window, though Pixloom never draws with GL: it presents in buffers
// of its own (wayland_surface). So before the window is made, SDL is given an
// EGL that offers window surfaces and no contexts (window_egl.cpp), carried
// in the program and loaded from memory. A user's own choice of GL or EGL
// library (SDL_VIDEO_GL_DRIVER, SDL_VIDEO_EGL_DRIVER) is kept, and where the
// module cannot be loaded SDL loads the system's as before.
//
// On a compositor that draws no window frames (Weston among them) SDL has
// libdecor draw one, and libdecor's own module for it brings cairo, pango,
// fontconfig, freetype, harfbuzz and glib, and a shadow buffer round the
// whole window. While the video subsystem starts, libdecor is pointed at a
// module of Pixloom's own instead (window_decoration.cpp, carried and loaded
// as the EGL is): a plain title bar in the PC's font with close, maximise and
// minimise buttons, and strips round the window to resize it by. A user's
// own LIBDECOR_PLUGIN_DIR is kept, and where the module cannot be loaded
// libdecor loads the system's as before.
#pragma once

#include <string_view>

struct SDL_Window;

namespace sdlhost {

// Starts the video subsystem; false (with one line on standard error) when
// there is no display: SDL could not start, or started a stand-in.
bool StartVideo();

// Whether a video driver is one SDL falls back to when no display can be
// reached (offscreen, dummy, evdev), in any letter case.
bool StandInDriver(std::string_view name);

// Null when SDL cannot make the window.
SDL_Window* CreateWindow();
void DestroyWindow(SDL_Window* window);

}  // namespace sdlhost
