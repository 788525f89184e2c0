#include "tools/convert/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/posix/replacement.h"

namespace convert {
namespace {

std::string CannotWrite(int error) { return std::string("cannot write: ") + std::strerror(error); }

// 0, or the host error of writing every byte to fd.
int WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return errno;
    if (wrote == 0) return ENOSPC;
    done += static_cast<size_t>(wrote);
  }
  return 0;
}

// Opens path with flags and writes the bytes to it, as cp does where a file
// cannot be replaced: a device or a pipe, a file with several names, one in
// a directory the user may not write.
std::string WriteDirectly(const std::string& path, int flags, const std::vector<uint8_t>& bytes) {
  int fd = open(path.c_str(), flags | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return CannotWrite(errno);
  int error = WriteAll(fd, bytes);
  if (close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error == 0 ? "" : CannotWrite(error);
}

}  // namespace

std::FILE* OpenInput(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

std::string WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (path.empty() || path.back() == '/') return CannotWrite(EISDIR);
  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return CannotWrite(errno);
  if (exists && S_ISDIR(existing.st_mode)) return CannotWrite(EISDIR);
  if (exists && !S_ISREG(existing.st_mode)) return WriteDirectly(path, 0, bytes);
  if (exists && access(path.c_str(), W_OK) != 0) return CannotWrite(errno);
  struct stat link {};
  if (!exists && lstat(path.c_str(), &link) == 0) return "cannot write: a symbolic link to nothing";

  replacement::NewFile file;
  const int begun = replacement::Begin(path, exists ? &existing : nullptr, file);
  if (begun == replacement::kInPlace) return WriteDirectly(path, exists ? O_TRUNC : O_CREAT | O_EXCL, bytes);
  if (begun != 0) return CannotWrite(begun);
  int error = WriteAll(file.fd, bytes);
  if (error == 0) {
    error = replacement::Commit(file);
  } else {
    replacement::Abandon(file);
  }
  return error == 0 ? "" : CannotWrite(error);
}

}  // namespace convert
