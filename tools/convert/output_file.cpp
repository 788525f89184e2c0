#include "tools/convert/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace convert {
namespace {

std::string CannotWrite(int error) { return std::string("cannot write: ") + std::strerror(error); }

// The mode a new file gets from the usual 0666 and the process's umask.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

std::string WriteFileInPlace(const std::string& path, const std::vector<uint8_t>& bytes) {
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return CannotWrite(EISDIR);

  // An existing target must be a writable file; the new one keeps its mode.
  mode_t mode = NewFileMode();
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return CannotWrite(EISDIR);
    if (access(path.c_str(), W_OK) != 0) return CannotWrite(errno);
    mode = existing.st_mode & 07777;
  }

  // Beside the target, so that rename() stays within one file system.
  std::string temporary = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." + base + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return CannotWrite(errno);
  bool written = WriteAll(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(temporary.c_str());
    return CannotWrite(error);
  }
  return "";
}

}  // namespace convert
