// Loaded into the real program with LD_PRELOAD by the Wayland tests: the
// system seems to forbid running code from memory, as a hardened one may
// (memfd_noexec, a security module): loading a library that lives in memory
// (a memfd, by its path under /proc or by a link to one) fails, as it does
// there. Everything else loads as ever.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
  using Open = void* (*)(const char*, int);
  static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
  if (file != nullptr) {
    char target[256] = {};
    // readlink follows one link at a time: a link to /proc/self/fd/N, then
    // the descriptor's own ("/memfd:NAME (deleted)").
    char path[256] = {};
    std::strncpy(path, file, sizeof path - 1);
    for (int hop = 0; hop < 4; ++hop) {
      const ssize_t n = readlink(path, target, sizeof target - 1);
      if (n <= 0) break;
      target[n] = '\0';
      if (std::strncmp(target, "/memfd:", 7) == 0) return nullptr;
      std::memcpy(path, target, static_cast<size_t>(n) + 1);
    }
  }
  return real(file, mode);
}
