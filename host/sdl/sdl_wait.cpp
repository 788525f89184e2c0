#include "host/sdl/sdl_wait.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sdlhost {
namespace {

using machine::InputEvent;

// On X11 a poll pumps anyway when it finds this long since the last pump.
constexpr auto kQuietPumpInterval = std::chrono::milliseconds(250);
// Without a window nothing can arrive; a wait for ever is cut to this.
constexpr int kNoWindowWaitMs = 16;

// Whether SDL holds a key down: one that may repeat.
bool KeyHeld() {
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  return std::any_of(keys, keys + count, [](Uint8 down) { return down != 0; });
}

// Whether fd has something to read now.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return fd >= 0 && poll(&p, 1, 0) > 0;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib's calls, from the library SDL has loaded for the window, so that
// nothing more is linked.
template <typename Function>
Function* XlibCall(const char* name) {
  static void* const library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  return library != nullptr ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
}

// Xlib's own report of a broken connection is left out: the program says
// what was lost in its own words as it ends.
int QuietIoError(Display*) { return 0; }

// Called by Xlib after the IO error handler; returning leaves the display
// marked broken, so that every call on it returns at once.
void NoteLoss(Display*, void* lost) { *static_cast<bool*>(lost) = true; }
#endif

}  // namespace

// --- The X11 connection

X11Link FindX11(SDL_Window* window) {
  X11Link link;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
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

// --- The Wayland connection

WaylandLink FindWayland(SDL_Window* window) {
  WaylandLink link;
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WAYLAND &&
      info.info.wl.display != nullptr) {
    link.display = info.info.wl.display;
    // The connection was made as libwayland makes it: a socket handed over
    // in WAYLAND_SOCKET, else the one WAYLAND_DISPLAY names, else wayland-0.
    const char* handed = std::getenv("WAYLAND_SOCKET");
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (handed != nullptr && handed[0] != '\0') {
      link.name = "handed over in WAYLAND_SOCKET";
    } else {
      link.name = name != nullptr && name[0] != '\0' ? name : "wayland-0";
    }
  }
#else
  (void)window;
#endif
  return link;
}

std::string WaylandFailure(const WaylandLink& link) {
  if (link.display == nullptr) return "";
  const int error = wl_display_get_error(link.display);
  if (error == 0) return "";
  // A protocol error is the compositor ending the connection on purpose.
  return error == EPROTO ? "a protocol error" : std::strerror(error);
}

// --- The wait

void EventWait::Attach(const X11Link& x11, int waylandFd) {
  x11_ = x11;
  waylandFd_ = waylandFd;
  pumpPending_ = true;
}

void EventWait::Detach() {
  x11_ = X11Link{};
  waylandFd_ = -1;
}

void EventWait::Pump() {
  SDL_PumpEvents();
  pumpPending_ = false;
  lastPump_ = Clock::now();
}

int EventWait::Drain(std::vector<InputEvent>& out) {
  SDL_Event event;
  int count = 0;
  for (; SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0; ++count) handler_(event, out);
  return count;
}

bool EventWait::WaitWithoutWindow(bool videoReady, std::vector<InputEvent>& out, int waitMs, int wakeFd) {
  // Nothing can arrive without a window; SDL would wait by polling.
  if (videoReady) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handler_(event, out);
  }
  if (!out.empty()) return true;
  if (waitMs == 0) return Readable(wakeFd);
  pollfd p{wakeFd, POLLIN, 0};
  return poll(&p, wakeFd >= 0 ? 1 : 0, waitMs < 0 ? kNoWindowWaitMs : waitMs) > 0;
}

bool EventWait::WaitOnX11(std::vector<InputEvent>& out, int waitMs, int wakeFd) {
  if (pumpPending_ || X11Queued(x11_) > 0 || Clock::now() - lastPump_ >= kQuietPumpInterval) Pump();
  Drain(out);
  if (!out.empty()) return true;
  if (waitMs == 0) return Readable(wakeFd);
  // The display connection and the caller's descriptor, together.
  pollfd fds[2] = {{x11_.fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  if (poll(fds, wakeFd >= 0 ? 2 : 1, waitMs) <= 0) return false;
  if (fds[0].revents != 0) {
    Pump();
    Drain(out);
  }
  return true;
}

bool EventWait::WaitOnWayland(std::vector<InputEvent>& out, int waitMs, int wakeFd) {
  // A pump dispatches what the connection holds (SDL's events, and ours
  // read on the way), then the connection and the descriptor are waited on
  // together, again after a wake that brought neither input nor news.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
  for (;;) {
    Pump();
    // Any event of the window's ends the wait, as SDL's own would: one that
    // brings no input may still ask for a present (the pointer leaving).
    if (Drain(out) > 0 || news_()) return true;
    int left = waitMs;
    if (waitMs > 0) {
      left = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (left <= 0) return false;
    }
    if (waitMs == 0) return Readable(wakeFd);
    pollfd fds[2] = {{waylandFd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(fds, wakeFd >= 0 ? 2 : 1, left) <= 0) return false;
    if (wakeFd >= 0 && fds[1].revents != 0) {
      Pump();
      Drain(out);
      return true;
    }
  }
}

bool EventWait::WaitOnSdl(std::vector<InputEvent>& out, int waitMs, int wakeFd) {
  // SDL's wait blocks on the display by itself; what is queued after it is
  // taken without pumping again. A descriptor to watch as well, where the
  // display has none to wait on with it, is looked at once a frame.
  const bool watch = wakeFd >= 0;
  for (;;) {
    if (watch && Readable(wakeFd)) return true;
    int slice = waitMs;
    if (watch && (slice < 0 || slice > machine::kFrameMs)) slice = machine::kFrameMs;
    SDL_Event event;
    bool got = SDL_WaitEventTimeout(&event, slice) != 0;
    if (!got && slice == 0) return false;
    if (got) {
      while (got) {
        handler_(event, out);
        got = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
      }
      return true;
    }
    if (slice == waitMs) return false;
    if (waitMs > 0) waitMs -= slice;
  }
}

bool EventWait::WaitOnce(bool videoReady, bool windowOpen, std::vector<InputEvent>& out, int waitMs, int wakeFd) {
  if (!videoReady || !windowOpen) return WaitWithoutWindow(videoReady, out, waitMs, wakeFd);
  if (x11_.fd >= 0) return WaitOnX11(out, waitMs, wakeFd);
  if (waylandFd_ >= 0 && (wakeFd >= 0 || !KeyHeld())) return WaitOnWayland(out, waitMs, wakeFd);
  return WaitOnSdl(out, waitMs, wakeFd);
}

}  // namespace sdlhost
