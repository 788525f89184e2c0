// File 1 on a POSIX system: one host descriptor, moved one byte at a time.
// A disk file never waits; a pipe or a device stays non-blocking, and a
// terminal is in raw transfer while it is open. A SAVE over a regular file
// writes a new file beside it, which takes the old one's place in one step
// at the flush (replacement.h).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "machine/error.h"
#include "machine/platform_files.h"
#include "machine/posix/dos_errors.h"
#include "machine/posix/replacement.h"
#include "machine/posix/retrying.h"

namespace machine::platform {
namespace {

using posix::Retrying;

struct HostFile {
  int fd = -1;
  bool sequential = false;
  bool readable = false;
  // Written for a SAVE as a new file (fd) that replaces the old one (original,
  // -1 for a new name) at the flush, with the old one's bytes after those
  // written.
  bool replacing = false;
  int original = -1;
  replacement::NewFile newFile;
  int writeRefusal = 0;  // why the modes with writing were refused
  bool rawTerminal = false;
  termios savedTerminal{};
};
// The host's side of file 1 (files.cpp keeps the DOS side, file1).
HostFile hostFile;

bool IsRefusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EISDIR || error == ETXTBSY;
}

// Read and written one byte after the other, without positioning.
bool IsSequential(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

// No write permission bit at all: read-only for every user, root included,
// as a DOS read-only file is.
bool ReadOnlyForAll(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

void Adopt(int fd, const struct stat& status) {
  hostFile.fd = fd;
  hostFile.sequential = IsSequential(status.st_mode);
  if (!hostFile.sequential) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

// A pipe or a device, opened for what the command needs and nothing more.
// Writing to a pipe that nobody reads yet waits for a reader (kNotYet).
int OpenSequential(const std::string& path, Access access) {
  const int mode = access == Access::kRead ? O_RDONLY : O_WRONLY;
  const int fd = Retrying([&] { return open(path.c_str(), mode | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); });
  if (fd < 0) {
    const int error = errno;
    struct stat status {};
    if (error == ENXIO && mode == O_WRONLY && stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
      return kNotYet;
    }
    return error;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || (mode == O_WRONLY && ReadOnlyForAll(status.st_mode))) {
    close(fd);
    return EACCES;
  }
  Adopt(fd, status);
  return 0;
}

// The first mode granted (FirstModeGranted). A directory is refused in
// every mode, and a file no one may write is refused writing even to root.
// Returns 0, kNotYet or the host error; writable tells which mode was
// granted.
int OpenInFirstMode(const std::string& path, Access access, bool& writable) {
  struct stat before {};
  writable = access == Access::kWrite;
  if (stat(path.c_str(), &before) == 0 && IsSequential(before.st_mode)) return OpenSequential(path, access);
  int refusal = EACCES;
  const int answer = FirstModeGranted([&](OpenMode asked) {
    const int mode = asked == OpenMode::kReadWrite ? O_RDWR : asked == OpenMode::kWriteOnly ? O_WRONLY : O_RDONLY;
    // Not blocking on the open: a device waiting for its line stays usable.
    int fd = Retrying([&] { return open(path.c_str(), mode | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); });
    int error = fd < 0 ? errno : 0;
    struct stat status {};
    if (fd >= 0 && (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode))) {
      close(fd);
      error = EISDIR;
    } else if (fd >= 0 && IsSequential(status.st_mode)) {
      close(fd);  // it became a pipe or a device since it was looked at
      return OpenSequential(path, access);
    } else if (fd >= 0 && mode != O_RDONLY && ReadOnlyForAll(status.st_mode)) {
      close(fd);  // granted only because the user is root
      error = EACCES;
    }
    if (error == 0) {
      Adopt(fd, status);
      writable = mode != O_RDONLY;
      hostFile.readable = mode != O_WRONLY;
      return 0;
    }
    if (!IsRefusal(error)) return error;
    if (mode != O_RDONLY) hostFile.writeRefusal = error;
    refusal = error;
    return kRefused;
  });
  return answer == kRefused ? refusal : answer;
}

// An empty file with the upper-case name. An existing name (a dangling
// link, say) is not followed.
int CreateEmpty(const std::string& path) {
  const int fd = Retrying([&] { return open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0666); });
  if (fd < 0) return posix::CreateError(errno);
  close(fd);
  return 0;
}

void AdoptNewFile(const replacement::NewFile& newFile, int original) {
  hostFile.fd = newFile.fd;
  hostFile.sequential = false;
  hostFile.replacing = true;
  hostFile.original = original;
  hostFile.newFile = newFile;
}

// The most data (holes not counted) an old file may hold for a SAVE to copy
// it into a new file: a bigger one is written in place, since copying it
// would take seconds and as much room again for the sake of 1,400 bytes.
constexpr off_t kLongestCopy = off_t{64} << 20;

// Whether the old file open as fd holds too much to be copied: more than
// kLongestCopy, or more than the file system has room for.
bool TooMuchToCopy(int fd) {
  const off_t data = replacement::DataBytes(fd, kLongestCopy);
  if (data > kLongestCopy) return true;
  struct statvfs room {};
  // A file system that counts no blocks (ramfs) has room as long as memory.
  if (fstatvfs(fd, &room) != 0 || room.f_blocks == 0) return false;
  const auto blocks = geteuid() == 0 ? room.f_bfree : room.f_bavail;
  return static_cast<unsigned long long>(data) > static_cast<unsigned long long>(blocks) * room.f_frsize;
}

// A SAVE over a regular file opened for reading and writing goes to a new
// file where the old one can be replaced in one step; otherwise it is
// written in place. Returns 0 or the host error of making the new file.
int ReplaceOpenFile(const std::string& path) {
  struct stat status {};
  if (hostFile.sequential || !hostFile.readable || fstat(hostFile.fd, &status) != 0) return 0;
  if (TooMuchToCopy(hostFile.fd)) return 0;
  replacement::NewFile newFile;
  const int error = replacement::Begin(path, &status, newFile);
  if (error == replacement::kInPlace) return 0;
  if (error != 0) {
    close(hostFile.fd);
    return error;
  }
  AdoptNewFile(newFile, hostFile.fd);
  return 0;
}

// Gives the new file what the old one held after the bytes written, flushes
// it and puts it in the old one's place. The old file is closed before the
// directory is opened to be flushed, so that a SAVE needs no more
// descriptors at once than it opened with. Returns 0 or the host error.
int PutInPlace(void (*between)()) {
  struct stat status {};
  if (fstat(hostFile.fd, &status) != 0) return errno;
  const int original = hostFile.original;
  const int error = original >= 0 ? replacement::CopyTail(original, status.st_size, hostFile.newFile, between) : 0;
  if (hostFile.original >= 0) close(hostFile.original);
  hostFile.original = -1;
  return error != 0 ? error : replacement::Commit(hostFile.newFile);
}

// A terminal is switched to raw transfer while it is file 1.
void MakeRaw() {
  if (!hostFile.sequential || tcgetattr(hostFile.fd, &hostFile.savedTerminal) != 0) return;
  termios raw = hostFile.savedTerminal;
  cfmakeraw(&raw);
  hostFile.rawTerminal = tcsetattr(hostFile.fd, TCSANOW, &raw) == 0;
}

}  // namespace

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool ListDirectory(const std::string& path, std::vector<std::string>& names) {
  DIR* listing = opendir(path.c_str());
  if (listing == nullptr) return false;
  while (const dirent* found = readdir(listing)) names.emplace_back(found->d_name);
  closedir(listing);
  return true;
}

std::string NullDevicePath() { return "/dev/null"; }

int Open(const std::string& /*driveRoot*/, const std::string& path, WhenMissing whenMissing, Access access,
         OpenedFile& opened) {
  bool writable = false;
  int error = OpenInFirstMode(path, access, writable);
  if (error == ENOENT) {
    if (!IsDirectory(path.substr(0, path.rfind('/')))) return kPathNotFound;
    if (whenMissing == WhenMissing::kFail) return kFileNotFound;
    // A new name for a SAVE appears only once its file is whole.
    replacement::NewFile newFile;
    const int made = access == Access::kWrite ? replacement::Begin(path, nullptr, newFile) : replacement::kInPlace;
    if (made != 0 && made != replacement::kInPlace) return posix::CreateError(made);
    if (made == 0) {
      AdoptNewFile(newFile, -1);
      opened.sequential = false;
      opened.writable = true;
      return 0;
    }
    if (const int number = CreateEmpty(path); number != 0) return number;
    error = OpenInFirstMode(path, access, writable);
  }
  if (error == 0 && access == Access::kWrite && writable) error = ReplaceOpenFile(path);
  if (error == kNotYet) return kNotYet;
  if (error != 0) {
    hostFile = HostFile{};
    return posix::OpenError(error);
  }
  MakeRaw();
  opened.sequential = hostFile.sequential;
  opened.writable = writable;
  return 0;
}

int Seek(int64_t offset) {
  return lseek(hostFile.fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? posix::TransferError(errno) : 0;
}

Moved Read(char* data, size_t size) {
  // A pipe that no writer has opened yet reads as ended: it is waited on
  // until a writer comes, writes or goes.
  pollfd readable{hostFile.fd, POLLIN, 0};
  if (hostFile.sequential && Retrying([&] { return poll(&readable, 1, 0); }) == 0) return {0, kNotYet};
  const ssize_t got = Retrying([&] { return read(hostFile.fd, data, size); });
  if (got >= 0) return {static_cast<size_t>(got), 0};
  if (errno == EAGAIN && hostFile.sequential) return {0, kNotYet};
  return {0, posix::TransferError(errno)};
}

Moved Write(const char* data, size_t size) {
  const ssize_t put = Retrying([&] { return write(hostFile.fd, data, size); });
  if (put > 0) return {static_cast<size_t>(put), 0};
  if (hostFile.sequential && (put == 0 || errno == EAGAIN)) return {0, kNotYet};
  if (put == 0) return {0, 0};
  const int error = errno;
  // Opened for reading only, because the file system is mounted read-only.
  if (!hostFile.sequential && error == EBADF && hostFile.writeRefusal == EROFS) return {0, kPermissionDenied};
  return {0, posix::TransferError(error)};
}

int Reserve(int32_t count) {
  if (Retrying([&] { return fallocate(hostFile.fd, FALLOC_FL_KEEP_SIZE, 0, count); }) == 0) return 0;
  return posix::TransferError(errno);
}

int Sync(void (*between)()) {
  if (hostFile.replacing) {
    const int error = PutInPlace(between);
    return error != 0 ? posix::TransferError(error) : 0;
  }
  return Retrying([] { return fsync(hostFile.fd); }) != 0 ? posix::TransferError(errno) : 0;
}

bool OutputQueued(int& bytes) { return hostFile.rawTerminal && ioctl(hostFile.fd, TIOCOUTQ, &bytes) == 0; }

int Close(bool failed) {
  if (hostFile.rawTerminal) {
    if (failed) tcflush(hostFile.fd, TCOFLUSH);
    tcsetattr(hostFile.fd, TCSANOW, &hostFile.savedTerminal);
  }
  int error = 0;
  if (hostFile.replacing) {
    // A new file not put in place by the flush is dropped; the old one stays.
    replacement::Abandon(hostFile.newFile);
    if (hostFile.original >= 0) close(hostFile.original);
  } else if (hostFile.fd >= 0 && close(hostFile.fd) != 0 && errno != EINTR) {
    // A close interrupted by a signal has still released the descriptor.
    error = errno;
  }
  hostFile = HostFile{};
  return error != 0 ? posix::TransferError(error) : 0;
}

bool WaitReady(bool reading, int ms) {
  pollfd ready{hostFile.fd, static_cast<short>(reading ? POLLIN : POLLOUT), 0};
  return poll(&ready, 1, ms) > 0;
}

void Sleep(int ms) { poll(nullptr, 0, ms); }

}  // namespace machine::platform
