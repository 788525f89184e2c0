#include "host/sdl/sdl_quiet.h"

#include <SDL.h>
#include <dlfcn.h>
#include <wayland-client.h>

#include <cstdarg>
#include <cstdlib>
#include <string>

#include "machine/console.h"

namespace sdlhost {
namespace {

void SilentSdlLog(void*, int, SDL_LogPriority, const char*) {}
void SilentWaylandLog(const char*, va_list) {}
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA's library is opened by name, as SDL itself opens it, so building
// needs none of it; where it is missing there is nothing to silence. It
// stays loaded: SDL's own later open finds the same library, handler set.
// (The Wayland client library is linked, for the Wayland surface, and its
// handler is set directly.)
void* Symbol(const char* library, const char* name) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  return handle != nullptr ? dlsym(handle, name) : nullptr;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

void QuietVideoLibraries() {
  SDL_LogSetOutputFunction(SilentSdlLog, nullptr);
  wl_log_set_handler_client(SilentWaylandLog);
}

void QuietAudioLibraries() {
  using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
  if (auto set = reinterpret_cast<SetHandler>(Symbol("libasound.so.2", "snd_lib_error_set_handler")))
    set(SilentAlsaError);
}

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

}  // namespace sdlhost
