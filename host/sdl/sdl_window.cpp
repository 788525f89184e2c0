#include "host/sdl/sdl_window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/common/scale.h"
#include "icon_format/icon_format.h"
#include "machine/console.h"
#include "machine/display.h"
#include "machine/palette.h"

namespace sdlhost {
namespace {

using machine::kScreenHeight;
using machine::kScreenWidth;

// Room left on the desktop for the window's frame and title bar.
constexpr int kFrameMarginX = 16;
constexpr int kFrameMarginY = 64;

// --- Quiet libraries, and why there is no display

void SilentSdlLog(void*, int, SDL_LogPriority, const char*) {}
void SilentWaylandLog(const char*, va_list) {}

// libwayland is opened by name, as SDL itself opens it, so nothing is
// needed to build; where it is missing there is nothing to silence. It
// stays loaded: SDL's own later open finds the same library, handler set.
void* Symbol(const char* library, const char* name) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  return handle != nullptr ? dlsym(handle, name) : nullptr;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// SDL's own log, and libwayland's (which complains about XDG_RUNTIME_DIR when
// there is no Wayland session): before the video subsystem starts.
void QuietVideoLibraries() {
  SDL_LogSetOutputFunction(SilentSdlLog, nullptr);
  using SetHandler = void (*)(void (*)(const char*, va_list));
  if (auto set = reinterpret_cast<SetHandler>(Symbol("libwayland-client.so.0", "wl_log_set_handler_client")))
    set(SilentWaylandLog);
}

// One line on standard error: why there is no display to open a window on.
// driver is the (stand-in) video driver SDL started, or nullptr when none did.
void ReportNoDisplay(const char* driver) {
  const std::string asked = Variable("SDL_VIDEODRIVER");
  std::string why;
  // SDL falls back to a stand-in driver of its own accord when no display
  // is reachable: only one asked for by name is the reason.
  if (driver != nullptr && !asked.empty() && SDL_strcasestr(asked.c_str(), driver) != nullptr) {
    why = "SDL's " + std::string(driver) + " video driver has no display";
  } else {
    // The displays the asked-for drivers (or both, when none is asked for) look for.
    const bool x11 = asked.empty() || asked.find("x11") != std::string::npos;
    const bool wayland = asked.empty() || asked.find("wayland") != std::string::npos;
    const std::string x = x11 ? Variable("DISPLAY") : "";
    const std::string w = wayland ? Variable("WAYLAND_DISPLAY") : "";
    if (!x.empty() || !w.empty()) {
      why = "cannot reach ";
      if (!w.empty()) why += "Wayland display " + w + (x.empty() ? "" : " or ");
      if (!x.empty()) why += "X display " + x;
    } else if (x11 && wayland) {
      why = "DISPLAY and WAYLAND_DISPLAY are not set";
    } else if (x11 || wayland) {
      why = std::string(x11 ? "DISPLAY" : "WAYLAND_DISPLAY") + " is not set";
    } else {
      why = "SDL_VIDEODRIVER=" + asked + " did not start";
    }
  }
  machine::console::WriteError("pixloom: no display to open a window on (" + why + ")\n");
}

// --- The window-only EGL

constexpr unsigned char kWindowEgl[] = {
#include "window_egl.inc"
};

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// On SDL's Wayland driver, points SDL at the window-only EGL; elsewhere does
// nothing. Called after the video subsystem started, before the window.
void OfferWindowOnlyEgl() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "wayland") != 0) return;
  if (std::getenv("SDL_VIDEO_GL_DRIVER") != nullptr || std::getenv("SDL_VIDEO_EGL_DRIVER") != nullptr) return;
  // Kept open for the run: SDL loads it again for each window it makes.
  static int fd = -1;
  if (fd < 0) {
    fd = memfd_create("pixloom-window-egl", MFD_CLOEXEC);
    if (fd < 0) return;
    if (!WriteAll(fd, kWindowEgl, sizeof kWindowEgl)) {
      close(fd);
      fd = -1;
      return;
    }
  }
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  // Where the system forbids running code from memory, SDL keeps its own.
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr || dlsym(module, "eglChooseConfig") == nullptr) {
    if (module != nullptr) dlclose(module);
    return;
  }
  dlclose(module);
  // SDL loads a GL library first, then EGL: this one is both.
  setenv("SDL_VIDEO_GL_DRIVER", path, 1);
  setenv("SDL_VIDEO_EGL_DRIVER", path, 1);
}

// --- The window's frame, on a compositor that draws none

constexpr unsigned char kWindowDecoration[] = {
#include "window_decoration.inc"
};

// While SDL's video starts (when SDL makes its libdecor context, which loads
// the best module of the directories LIBDECOR_PLUGIN_DIR names), a private
// directory that holds only a link to our module in memory. The system's
// directory is not named after it: libdecor opens every module it finds to
// weigh them, and opening the system's maps cairo, pango and glib, most of
// what is saved, of which glib stays. Instead ours is tried first, and where
// it cannot be loaded (a system that forbids running code from memory) the
// variable is left unset, so that libdecor draws the system's frame as
// before. Nothing is done where the user chose the directories, or where
// there can be no Wayland window.
class WindowDecorationOffer {
 public:
  WindowDecorationOffer() {
    if (std::getenv("LIBDECOR_PLUGIN_DIR") != nullptr) return;
    const std::string runtime = Variable("XDG_RUNTIME_DIR");
    const std::string asked = Variable("SDL_VIDEODRIVER");
    const bool wayland =
        asked.empty() ? !Variable("WAYLAND_DISPLAY").empty() : SDL_strcasestr(asked.c_str(), "wayland") != nullptr;
    if (runtime.empty() || !wayland) return;
    fd_ = memfd_create("pixloom-window-decoration", MFD_CLOEXEC);
    if (fd_ < 0 || !WriteAll(fd_, kWindowDecoration, sizeof kWindowDecoration)) return;
    const std::string target = "/proc/self/fd/" + std::to_string(fd_);
    void* module = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    const bool loads = module != nullptr && dlsym(module, "libdecor_plugin_description") != nullptr;
    if (module != nullptr) dlclose(module);
    if (!loads) return;
    directory_ = runtime + "/pixloom-decoration-XXXXXX";
    if (mkdtemp(directory_.data()) == nullptr) {
      directory_.clear();
      return;
    }
    link_ = directory_ + "/pixloom.so";
    if (symlink(target.c_str(), link_.c_str()) != 0) {
      link_.clear();
      return;
    }
    setenv("LIBDECOR_PLUGIN_DIR", directory_.c_str(), 1);
    set_ = true;
  }
  // libdecor has loaded its module by now; what is mapped stays.
  ~WindowDecorationOffer() {
    if (set_) unsetenv("LIBDECOR_PLUGIN_DIR");
    if (!link_.empty()) unlink(link_.c_str());
    if (!directory_.empty()) rmdir(directory_.c_str());
    if (fd_ >= 0) close(fd_);
  }
  WindowDecorationOffer(const WindowDecorationOffer&) = delete;
  WindowDecorationOffer& operator=(const WindowDecorationOffer&) = delete;

 private:
  int fd_ = -1;
  std::string directory_;
  std::string link_;
  bool set_ = false;
};

// --- The window's icon, for the desktop's task bar and switcher

// The icon file drawn in Pixloom (data/PIXLOOM), byte for byte.
constexpr uint8_t kIconBytes[] = {
#include "window_icon.inc"
};
static_assert(sizeof kIconBytes >= iconfile::kByteCount, "the icon file holds a whole picture");

// Four screen pixels a cell, on a transparent square as the installed icons.
constexpr int kIconScale = 4;
constexpr int kIconSize = iconfile::kWidth * kIconScale;
constexpr int kIconTop = (kIconSize - iconfile::kHeight * kIconScale) / 2;

void SetWindowIcon(SDL_Window* window) {
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, kIconSize, kIconSize, 32, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;  // the window just goes without
  SDL_FillRect(icon, nullptr, 0);
  for (int y = 0; y < iconfile::kHeight * kIconScale; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(icon->pixels) + (kIconTop + y) * icon->pitch);
    for (int x = 0; x < kIconSize; ++x) {
      const int colour =
          iconfile::ColourOfByte(kIconBytes[(y / kIconScale) * iconfile::kWidth + x / kIconScale]) & 0x0F;
      const machine::Rgb& rgb = machine::kPalette[colour];
      row[x] = 0xFF000000u | uint32_t{rgb.r} << 16 | uint32_t{rgb.g} << 8 | rgb.b;
    }
  }
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

bool StandInDriver(std::string_view name) {
  for (std::string_view standIn : {"offscreen", "dummy", "evdev"}) {
    if (name.size() == standIn.size() && std::equal(name.begin(), name.end(), standIn.begin(),
                                                    [](char a, char b) { return SDL_tolower(a) == SDL_tolower(b); }))
      return true;
  }
  return false;
}

bool StartVideo() {
  // Hints the environment can still override.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");        // Ctrl+C stays the terminal's
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the plain window surface
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  QuietVideoLibraries();
  bool started = false;
  {
    const WindowDecorationOffer decoration;
    started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  if (!started) {
    ReportNoDisplay(nullptr);
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || StandInDriver(driver)) {
    ReportNoDisplay(driver);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  OfferWindowOnlyEgl();
  return true;
}

SDL_Window* CreateWindow() {
  SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int scale = hostcommon::OpeningScale(usable.w, usable.h, kFrameMarginX, kFrameMarginY);
  SDL_Window* window = SDL_CreateWindow("Pixloom", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                                        kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) return nullptr;
  SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
  SetWindowIcon(window);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  return window;
}

void DestroyWindow(SDL_Window* window) {
  SDL_StopTextInput();
  SDL_DestroyWindow(window);
}

}  // namespace sdlhost
