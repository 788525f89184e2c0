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
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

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

// A file's extended attributes by name (its access control list among them):
// those of the file at path, or with an empty path those of the file open as
// fd. False when one the process sees cannot be read. A file system without
// extended attributes has none.
using Attributes = std::map<std::string, std::string>;
bool ReadAttributes(const std::string& path, int fd, Attributes& attributes) {
  attributes.clear();
  auto list = [&](char* names, size_t size) {
    return path.empty() ? flistxattr(fd, names, size) : llistxattr(path.c_str(), names, size);
  };
  auto get = [&](const char* name, char* value, size_t size) {
    return path.empty() ? fgetxattr(fd, name, value, size) : lgetxattr(path.c_str(), name, value, size);
  };
  // Asks for the size, then for the bytes, again while they grow meanwhile
  // (ERANGE). Returns the bytes' count, or -1 with errno.
  auto fetch = [](std::vector<char>& bytes, const auto& call) -> ssize_t {
    for (;;) {
      const ssize_t size = call(nullptr, 0);
      if (size < 0) return size;
      bytes.resize(static_cast<size_t>(size));
      const ssize_t got = call(bytes.data(), bytes.size());
      if (got >= 0 || errno != ERANGE) return got;
    }
  };
  std::vector<char> names;
  const ssize_t listed = fetch(names, list);
  if (listed < 0) return errno == ENOTSUP;
  for (size_t at = 0; at < static_cast<size_t>(listed);) {
    const std::string name = names.data() + at;
    at += name.size() + 1;
    std::vector<char> value;
    const ssize_t got = fetch(value, [&](char* bytes, size_t size) { return get(name.c_str(), bytes, size); });
    if (got < 0 && errno == ENODATA) continue;  // removed since it was listed
    if (got < 0) return false;
    attributes[name].assign(value.data(), static_cast<size_t>(got));
  }
  return true;
}

// Gives the new file exactly the old one's extended attributes, and drops
// those it was born with that the old one lacks (an access control list
// inherited from the directory's default, say). False when that cannot be
// done.
bool CarryAttributes(const std::string& from, int fd) {
  Attributes old, made;
  if (!ReadAttributes(from, -1, old) || !ReadAttributes("", fd, made)) return false;
  for (const auto& [name, value] : made) {
    if (!old.contains(name) && fremovexattr(fd, name.c_str()) != 0) return false;
  }
  for (const auto& [name, value] : old) {
    const auto found = made.find(name);
    if (found != made.end() && found->second == value) continue;
    if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// Gives the new file the old one's owner and group, extended attributes
// (its access control list among them) and permission bits: the owner
// first, since a change of owner clears set-id bits and file capabilities,
// and the permission bits last, since an access control list sets them too.
// False when any of them cannot be given, or the new file does not end up
// with exactly the old one's: then no one may gain by a replacement.
bool KeepWhatTheOldFileHad(const NewFile& file, const struct stat& existing) {
  struct stat made {};
  if (fstat(file.fd, &made) != 0) return false;
  if ((made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) &&
      fchown(file.fd, existing.st_uid, existing.st_gid) != 0) {
    return false;
  }
  if (!CarryAttributes(file.target, file.fd) || fchmod(file.fd, existing.st_mode & 07777) != 0) return false;
  Attributes old, now;
  return fstat(file.fd, &made) == 0 && made.st_uid == existing.st_uid && made.st_gid == existing.st_gid &&
         (made.st_mode & 07777) == (existing.st_mode & 07777) && ReadAttributes(file.target, -1, old) &&
         ReadAttributes("", file.fd, now) && now == old;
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

// Copies the bytes from..to of the file open as in to the same offsets of
// out, in the kernel where it can, a few megabytes at a time with between()
// called after each. Returns 0 or the host error.
int CopyRange(int in, off_t from, off_t to, int out, void (*between)()) {
  constexpr size_t kStep = size_t{8} << 20;
  bool inKernel = true;
  std::vector<char> block;
  while (from < to) {
    const size_t size = static_cast<size_t>(std::min<off_t>(to - from, kStep));
    ssize_t moved = -1;
    if (inKernel) {
      off_t read = from, written = from;
      moved = Retrying([&] { return copy_file_range(in, &read, out, &written, size, 0); });
      // Not between these two files (another file system, an old kernel):
      // through the program's memory instead.
      if (moved < 0 &&
          (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
        inKernel = false;
        continue;
      }
      if (moved < 0) return errno;
    } else {
      block.resize(std::min(size, size_t{1} << 20));
      moved = Retrying([&] { return pread(in, block.data(), block.size(), from); });
      if (moved < 0) return errno;
      for (ssize_t done = 0; done < moved;) {
        const auto left = static_cast<size_t>(moved - done);
        const ssize_t put = Retrying([&] { return pwrite(out, block.data() + done, left, from + done); });
        if (put < 0) return errno;
        if (put == 0) return ENOSPC;
        done += put;
      }
    }
    if (moved == 0) return 0;  // the old file got shorter meanwhile
    from += moved;
    if (between != nullptr) between();
  }
  return 0;
}

// Whether an error of making the new file says that this directory cannot
// hold one beside the old file: then the old one is written in place. Lack
// of room, of descriptors or of memory, or a failing device, is the SAVE's
// own failure instead.
bool CannotMakeOneHere(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case ENAMETOOLONG:
    case EMLINK:
    case EOPNOTSUPP:
    case EINVAL:
    case EISDIR: return true;
    default: return false;
  }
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
    return existing != nullptr && CannotMakeOneHere(error) ? kInPlace : error;
  }
  if (existing != nullptr && !KeepWhatTheOldFileHad(file, *existing)) {
    Abandon(file);
    return kInPlace;
  }
  return 0;
}

int CopyTail(int from, off_t offset, NewFile& file, void (*between)()) {
  struct stat old {};
  if (fstat(from, &old) != 0) return errno;
  for (off_t at = offset; at < old.st_size;) {
    off_t data = lseek(from, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only a hole is left
    // A file system that cannot tell holes has data everywhere.
    off_t hole = data < 0 ? old.st_size : lseek(from, data, SEEK_HOLE);
    if (data < 0) data = at;
    if (hole < 0) return errno;
    hole = std::min(hole, old.st_size);
    if (const int error = CopyRange(from, data, hole, file.fd, between); error != 0) return error;
    at = hole;
  }
  // A tail that ends in a hole ends there in the new file too.
  struct stat made {};
  if (fstat(file.fd, &made) != 0) return errno;
  if (made.st_size < old.st_size && Retrying([&] { return ftruncate(file.fd, old.st_size); }) != 0) return errno;
  return 0;
}

off_t DataBytes(int fd, off_t enough) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return enough + 1;
  off_t total = 0;
  for (off_t at = 0; at < status.st_size && total <= enough;) {
    const off_t data = lseek(fd, at, SEEK_DATA);
    if (data < 0) return errno == ENXIO ? total : total + status.st_size - at;
    const off_t hole = lseek(fd, data, SEEK_HOLE);
    if (hole < 0) return total + status.st_size - data;
    total += std::min(hole, status.st_size) - data;
    at = hole;
  }
  return total;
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
