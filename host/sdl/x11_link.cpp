/*
 * Works on the X connection beneath an SDL window: FindX11 takes the display, window and socket
 * from SDL, and the other functions act through the link it returns. With a null display in the
 * link, or in a build without SDL's X11 driver, they do nothing or give zero or an empty string.
 * Xlib's functions are looked up at run time, while the macros ConnectionNumber, QLength and
 * DisplayString read the Display itself and need no lookup.
 */
#include "host/sdl/x11_link.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace sdlhost {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib's calls, from the library SDL has loaded for the window, so that
// nothing more is linked.
template <typename Function>
Function* XlibCall(const char* name) {
  // RTLD_NOLOAD finds the library only if it is already in the process. The result, even null, is
  // kept for each Function type, so the first call must come after SDL has loaded Xlib.
  static void* const library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  return library != nullptr ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
}
#endif

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib's own report of a broken connection is left out: the program says
// what was lost in its own words as it ends.
int QuietIoError(Display*) { return 0; }

// Called by Xlib after the IO error handler; returning leaves the display
// marked broken, so that every call on it returns at once.
void NoteLoss(Display*, void* lost) { *static_cast<bool*>(lost) = true; }
#endif

}  // namespace

X11Link FindX11(SDL_Window* window) {
  X11Link link;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL reads this version before filling info, and the call fails without it.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
      info.info.x11.display != nullptr) {
    link.display = info.info.x11.display;
    link.window = info.info.x11.window;
    link.fd = ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
  return link;
}

int X11Queued(const X11Link& link) {
#if defined(SDL_VIDEO_DRIVER_X11)
  // Events already read off the socket, which polling the descriptor would no longer show.
  return link.display != nullptr ? QLength(static_cast<Display*>(link.display)) : 0;
#else
  (void)link;
  return 0;
#endif
}

void X11SendRelease(const X11Link& link, int sdlButton) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (link.display == nullptr) return;
  auto* display = static_cast<Display*>(link.display);
  // X numbers the first three buttons as SDL does.
  static constexpr unsigned int kMasks[] = {0, Button1Mask, Button2Mask, Button3Mask};
  // Keeps the index inside kMasks, whose entry 0 is a filler.
  if (sdlButton < 1 || sdlButton > 3) return;
  auto* queryPointer = XlibCall<decltype(XQueryPointer)>("XQueryPointer");
  auto* sendEvent = XlibCall<decltype(XSendEvent)>("XSendEvent");
  auto* flush = XlibCall<decltype(XFlush)>("XFlush");
  if (queryPointer == nullptr || sendEvent == nullptr || flush == nullptr) return;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int state = 0;
  queryPointer(display, link.window, &root, &child, &rootX, &rootY, &x, &y, &state);
  XEvent event{};
  event.xbutton.type = ButtonRelease;
  event.xbutton.display = display;
  event.xbutton.window = link.window;
  event.xbutton.root = root;
  event.xbutton.time = CurrentTime;
  event.xbutton.x = x;
  event.xbutton.y = y;
  event.xbutton.x_root = rootX;
  event.xbutton.y_root = rootY;
  // X gives the state just before the event, so a release of button 1 must still carry
  // Button1Mask, even if the query found it up.
  event.xbutton.state = state | kMasks[sdlButton];
  event.xbutton.button = static_cast<unsigned int>(sdlButton);
  event.xbutton.same_screen = True;
  sendEvent(display, link.window, False, ButtonReleaseMask, &event);
  flush(display);
#else
  (void)link;
  (void)sdlButton;
#endif
}

void X11CatchLoss(const X11Link& link, bool* lost) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (link.display == nullptr) return;
  auto* setExit = XlibCall<decltype(XSetIOErrorExitHandler)>("XSetIOErrorExitHandler");
  auto* setHandler = XlibCall<decltype(XSetIOErrorHandler)>("XSetIOErrorHandler");
  if (setExit == nullptr || setHandler == nullptr) return;
  // Set only once both calls are found: with this handler alone, Xlib would still exit the process
  // when it returns. Xlib keeps the lost pointer, so the bool must outlive the connection.
  setHandler(&QuietIoError);
  setExit(static_cast<Display*>(link.display), &NoteLoss, lost);
#else
  (void)link;
  (void)lost;
#endif
}

void X11StandInForUnmap(const X11Link& link) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (link.display == nullptr) return;
  auto* putBack = XlibCall<decltype(XPutBackEvent)>("XPutBackEvent");
  if (putBack == nullptr) return;
  XEvent event{};
  event.xunmap.type = UnmapNotify;
  event.xunmap.display = static_cast<Display*>(link.display);
  event.xunmap.event = link.window;
  event.xunmap.window = link.window;
  // Goes to the head of Xlib's local queue, so it is read next; the server is not told and the
  // window stays as it is.
  putBack(static_cast<Display*>(link.display), &event);
#else
  (void)link;
#endif
}

std::string X11Name(const X11Link& link) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (link.display != nullptr) {
    const char* name = DisplayString(static_cast<Display*>(link.display));
    if (name != nullptr) return name;
  }
#else
  (void)link;
#endif
  return "";
}

}  // namespace sdlhost
