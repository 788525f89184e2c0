// The window: Pixloom's class of window (its procedure, icon and arrow),
// with the process made DPI-aware first, so that one frame pixel is one
// device pixel; whether the desktop takes a window at all, or one line
// saying why no window can be opened; the window opened at the largest
// whole scale of the screen that fits the desktop's work area, centred, and
// kept from being made smaller than 640 x 480.
#pragma once

#include <windows.h>

namespace win32host {

// Registers the class of Pixloom's window, its messages going to procedure;
// false (with one line on standard error) when no desktop takes a window.
bool RegisterWindowClass(WNDPROC procedure);
void UnregisterWindowClass();

// Pixloom's window, not yet shown; owner is handed to WM_NCCREATE. Null when
// Windows cannot make it.
HWND CreateMainWindow(void* owner);

// WM_GETMINMAXINFO: the smallest the window may be made.
void LimitWindowSize(MINMAXINFO& limits);

}  // namespace win32host
