// Loaded into the real program with LD_PRELOAD by the window tests: holds
// the program still at one chosen step of a SAVE, so that a test can kill it
// there, or let another program save in the meantime.
//
// PIXWIN_PAUSE_AT names the step: "write:N" before the first write to a
// regular file that carries the file's byte N (counted from 1, the byte at
// offset N - 1), whether the program writes its bytes one at a time or
// together; "fsync" before the first flush of a regular file,
// "link" and "rename" before those calls, "dirsync" before the flush of a
// directory. On reaching it the shim creates the file PIXWIN_PAUSE_MARK and
// waits until the file PIXWIN_PAUSE_UNTIL exists (for ever when none is
// named); every step after it runs at once. With PIXWIN_NO_TMPFILE set,
// the file system seems to have no files without a name (O_TMPFILE).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool paused = false;

bool IsRegular(int fd, bool directory) {
  struct stat status {};
  return fstat(fd, &status) == 0 && (directory ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode));
}

// Holds the program at step, when it is the chosen one.
void Step(const char* step) {
  const char* at = std::getenv("PIXWIN_PAUSE_AT");
  if (paused || at == nullptr || std::strcmp(at, step) != 0) return;
  paused = true;
  if (const char* mark = std::getenv("PIXWIN_PAUSE_MARK")) {
    const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  const char* until = std::getenv("PIXWIN_PAUSE_UNTIL");
  const timespec tick{0, 10 * 1000 * 1000};
  while (until == nullptr || access(until, F_OK) != 0) nanosleep(&tick, nullptr);
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

// Holds the program before a write of count bytes at offset to fd, when it
// carries the chosen byte.
void Writing(int fd, off_t offset, size_t count) {
  const char* at = std::getenv("PIXWIN_PAUSE_AT");
  long byte = 0;
  if (paused || at == nullptr || std::sscanf(at, "write:%ld", &byte) != 1 || offset < 0) return;
  if (byte > offset && byte <= offset + static_cast<off_t>(count) && IsRegular(fd, false)) Step(at);
}

ssize_t write(int fd, const void* data, size_t count) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  Writing(fd, lseek(fd, 0, SEEK_CUR), count);
  return next(fd, data, count);
}

int fsync(int fd) {
  static auto next = Next<int (*)(int)>("fsync");
  if (IsRegular(fd, false)) Step("fsync");
  if (IsRegular(fd, true)) Step("dirsync");
  return next(fd);
}

int open(const char* path, int flags, ...) {
  static auto next = Next<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("PIXWIN_NO_TMPFILE") != nullptr) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return next(path, flags, mode);
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  static auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  Step("link");
  return next(fromDirectory, from, toDirectory, to, flags);
}

int rename(const char* from, const char* to) {
  static auto next = Next<int (*)(const char*, const char*)>("rename");
  Step("rename");
  return next(from, to);
}

}  // extern "C"
