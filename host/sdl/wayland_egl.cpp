#include "host/sdl/wayland_egl.h"

#include <SDL.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sdlhost {
namespace {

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

}  // namespace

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

}  // namespace sdlhost
