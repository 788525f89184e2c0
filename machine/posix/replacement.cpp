// The new file is made without a name where the file system allows it
// (O_TMPFILE), so that a program killed while writing it leaves nothing
// behind; it gets a name only once it is complete and flushed. Elsewhere it
// is written under a hidden name beside the target: a dot, the target's
// name, a dot and six random letters. No DOS name can reach either, for an
// 8.3 entry has one dot at most.
#include "machine/posix/replacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "machine/posix/retrying.h"

namespace replacement {
namespace {

using machine::posix::Retrying;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name beside the target for the new file, not taken a moment ago.
std::string HiddenName(const NewFile& file) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[6] = {};
  if (getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
    for (unsigned char& n : noise) n = static_cast<unsigned char>(std::rand());
  }
  std::string name = file.directory + "/." + BaseOf(file.target) + ".";
  for (const unsigned char n : noise) name += kLetters[n % (sizeof kLetters - 1)];
  return name;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The final target of a symbolic link at path, which must be the file
// `existing`; empty when it is not (it changed since it was opened).
std::string TargetOf(const std::string& path, const struct stat& existing) {
  struct stat seen {};
  if (lstat(path.c_str(), &seen) != 0) return "";
  std::string target = path;
  if (S_ISLNK(seen.st_mode)) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return "";
    target = real;
    std::free(real);
    if (stat(target.c_str(), &seen) != 0) return "";
  }
  return seen.st_dev == existing.st_dev && seen.st_ino == existing.st_ino ? target : "";
}

// Whether the user may take the file `existing` out of directory: write and
// search permission, and in a sticky directory owning the file or the
// directory (root may anyway).
bool MayReplaceIn(const std::string& directory, const struct stat* existing) {
  if (access(directory.c_str(), W_OK | X_OK) != 0) return false;
  struct stat folder {};
  if (stat(directory.c_str(), &folder) != 0) return false;
  const uid_t user = geteuid();
  return existing == nullptr || (folder.st_mode & S_ISVTX) == 0 || user == 0 || existing->st_uid == user ||
         folder.st_uid == user;
}

// Opens the new file: without a name where it can, else under a hidden one.
int OpenNew(NewFile& file, mode_t mode) {
  int fd = Retrying([&] { return open(file.directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode); });
  if (fd >= 0 && access(ProcPath(fd).c_str(), F_OK) == 0) {
    file.fd = fd;
    return 0;
  }
  if (fd >= 0) {
    close(fd);  // no way to give it a name later
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return errno;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = HiddenName(file);
    fd = Retrying([&] { return open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOCTTY | O_CLOEXEC, mode); });
    if (fd >= 0) {
      file.fd = fd;
      file.temporary = name;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// The old file's owner, group and permission bits, as far as the process may
// give them: the owner first, since a change of owner clears set-id bits.
void KeepOwnerAndMode(int fd, const struct stat& existing) {
  struct stat made {};
  if (fstat(fd, &made) == 0 && (made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) &&
      fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
  }
  fchmod(fd, existing.st_mode & 07777);
}

// Gives a new file made without a name the name `name`. Returns 0 or the
// host error (EEXIST when the name is taken).
int LinkAs(const NewFile& file, const std::string& name) {
  return linkat(AT_FDCWD, ProcPath(file.fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// The new file's name beside the target, given to it now if it has none.
int NameBeside(NewFile& file) {
  if (!file.temporary.empty()) return 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = HiddenName(file);
    const int error = LinkAs(file, name);
    if (error == 0) file.temporary = name;
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int FlushDirectory(const std::string& directory) {
  const int fd = Retrying([&] { return open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return errno;
  int error = Retrying([&] { return fsync(fd); }) == 0 ? 0 : errno;
  close(fd);
  // Some file systems cannot flush a directory at all; their renames are
  // as safe as they get.
  if (error == EINVAL || error == EROFS) error = 0;
  return error;
}

}  // namespace

int Begin(const std::string& path, const struct stat* existing, NewFile& file) {
  file = NewFile{};
  if (existing != nullptr) {
    if (!S_ISREG(existing->st_mode) || existing->st_nlink != 1) return kInPlace;
    file.target = TargetOf(path, *existing);
    if (file.target.empty()) return kInPlace;
  } else {
    struct stat seen {};
    if (lstat(path.c_str(), &seen) == 0 || errno != ENOENT) return kInPlace;
    file.target = path;
  }
  file.directory = DirectoryOf(file.target);
  if (!MayReplaceIn(file.directory, existing)) return kInPlace;
  file.replaces = existing != nullptr;
  const int error = OpenNew(file, existing != nullptr ? (existing->st_mode & 0777) : 0666);
  if (error != 0) {
    file = NewFile{};
    // With no room for a new file the old one is not written over either.
    if (existing != nullptr && error != ENOSPC && error != EDQUOT) return kInPlace;
    return error;
  }
  if (existing != nullptr) KeepOwnerAndMode(file.fd, *existing);
  return 0;
}

int CopyTail(int from, off_t offset, NewFile& file, void (*between)()) {
  char block[65536];
  for (;;) {
    const ssize_t got = Retrying([&] { return pread(from, block, sizeof block, offset); });
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = Retrying([&] { return pwrite(file.fd, block + done, static_cast<size_t>(got - done), offset + done); });
      if (put < 0) return errno;
      if (put == 0) return ENOSPC;
      done += put;
    }
    offset += got;
    if (between != nullptr) between();
  }
}

int Commit(NewFile& file) {
  int error = Retrying([&] { return fsync(file.fd); }) == 0 ? 0 : errno;
  // A new name is taken in one step when it is still free; otherwise (and
  // always for an old file) the new file gets a name of its own first.
  if (error == 0 && !file.replaces && file.temporary.empty()) {
    error = LinkAs(file, file.target);
    if (error == 0) {
      close(file.fd);
      file.fd = -1;
      return FlushDirectory(file.directory);
    }
    if (error == EEXIST) error = 0;
  }
  if (error == 0) error = NameBeside(file);
  if (error == 0 && rename(file.temporary.c_str(), file.target.c_str()) != 0) error = errno;
  if (error != 0) {
    Abandon(file);
    return error;
  }
  file.temporary.clear();
  error = close(file.fd) == 0 || errno == EINTR ? 0 : errno;
  file.fd = -1;
  const int flushed = FlushDirectory(file.directory);
  return error != 0 ? error : flushed;
}

void Abandon(NewFile& file) {
  if (file.fd >= 0) close(file.fd);
  if (!file.temporary.empty()) unlink(file.temporary.c_str());
  file = NewFile{};
}

}  // namespace replacement
