// File services on the host: the DOS name rules (dosname.h) give a path from
// drive C:'s root, whose 8.3 entries are looked up without regard to case
// under the drive's host directory. Nothing typed can name a place outside
// that directory: ".." never climbs above the root and every entry is
// joined under it. File 1 is one host descriptor, moved one byte at a time.
#include "machine/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "machine/dosname.h"
#include "machine/error.h"
#include "machine/host.h"
#include "machine/replacement.h"

namespace machine {
namespace {

std::string driveRoot = ".";
const char* const kDefaultPorts[2] = {"/dev/ttyS0", "/dev/ttyS1"};
std::string serialPorts[2] = {kDefaultPorts[0], kDefaultPorts[1]};
void (*transferWatch)(int32_t) = nullptr;

using Clock = std::chrono::steady_clock;
// A pipe or a device in which nothing moves for this long has timed out.
constexpr auto kStillLimit = std::chrono::seconds(5);

struct OpenFile {
  int fd = -1;
  bool sequential = false;  // a character device or a pipe: no positioning
  bool writable = false;
  bool readable = false;
  bool written = false;
  // SAVE over a regular file writes a new file (fd) that takes the old
  // one's place at the close; the old one (original, -1 for a new name)
  // gives the bytes after those written.
  bool replacing = false;
  int original = -1;
  replacement::NewFile newFile;
  int writeRefusal = 0;  // why the modes with writing were refused
  bool rawTerminal = false;
  termios savedTerminal{};
};
OpenFile file1;

template <typename Call>
auto Retrying(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// The message of a host error on a transfer, a flush or a close.
int TransferError(int error) {
  switch (error) {
    case ENOSPC: case EDQUOT: case EFBIG: return kDiskFull;
    case EAGAIN: case EDEADLK: case ENOLCK: case ETXTBSY: case EROFS: return kPermissionDenied;
    case EIO: return kDeviceIOError;
    case ENXIO: case ENODEV: return kDeviceUnavailable;
    case EPIPE: return kDeviceIOError;  // the reader at the pipe's other end went away
    case ENOMEDIUM: return kDiskNotReady;
    case ETIMEDOUT: return kDeviceTimeout;
    default: return kPathFileAccessError;
  }
}

int OpenError(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: case ELOOP: return kPathNotFound;
    case ENAMETOOLONG: return kBadFileName;
    default: return TransferError(error);
  }
}

int CreateError(int error) {
  switch (error) {
    case ENOSPC: case EDQUOT: case EMLINK: return kTooManyFiles;
    case EROFS: return kPermissionDenied;
    case ENAMETOOLONG: return kBadFileName;
    case EIO: return kDeviceIOError;
    default: return kPathFileAccessError;
  }
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

// The host name in directory for an 8.3 entry: the entry itself when it is
// there as written (or the directory cannot be listed, or nothing matches),
// otherwise the first in sorted order of the names that differ only in case.
std::string MatchEntry(const std::string& directory, const std::string& entry) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return entry;
  std::string match;
  while (const dirent* found = readdir(listing)) {
    const std::string name = found->d_name;
    if (name == entry) {
      match = entry;
      break;
    }
    if (EqualIgnoringCase(name, entry) && (match.empty() || name < match)) match = name;
  }
  closedir(listing);
  return match.empty() ? entry : match;
}

std::string HostPathOf(const std::vector<std::string>& entries) {
  std::string path = driveRoot;
  for (const std::string& entry : entries) path += "/" + MatchEntry(path, entry);
  return path;
}

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsRefusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EISDIR || error == ETXTBSY;
}

// Read and written one byte after the other, without positioning.
bool IsSequential(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

// No write permission bit at all: read-only for every user, root included,
// as a DOS read-only file is.
bool ReadOnlyForAll(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// Waits until fd is ready for events, or with no fd for one frame interval,
// keeping the window shown and answered a frame at a time. False once
// nothing has moved since `since` for the device timeout.
bool WaitReady(int fd, short events, Clock::time_point since) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(since + kStillLimit - Clock::now()).count();
    if (left <= 0) return false;
    const int slice = static_cast<int>(std::min<long long>(left, presenter::kFrameMs));
    pollfd ready{fd, events, 0};
    const int got = fd >= 0 ? poll(&ready, 1, slice) : poll(nullptr, 0, slice);
    if (got > 0) return true;  // ready, or hung up: the transfer itself tells which
    presenter::KeepAlive();
    if (fd < 0) return true;
  }
}

void Adopt(int fd, const struct stat& status, bool writable, bool readable) {
  file1.fd = fd;
  file1.writable = writable;
  file1.readable = readable;
  file1.sequential = IsSequential(status.st_mode);
  // A disk file never waits; a pipe or a device stays non-blocking.
  if (!file1.sequential) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

// A pipe or a device, opened for what the command needs and nothing more.
// Writing to a pipe that nobody reads yet waits for a reader.
int OpenSequential(const std::string& path, Access access) {
  const int mode = access == Access::kRead ? O_RDONLY : O_WRONLY;
  const Clock::time_point since = Clock::now();
  for (;;) {
    const int fd = Retrying([&] { return open(path.c_str(), mode | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); });
    if (fd < 0) {
      const int error = errno;
      struct stat status {};
      if (error == ENXIO && mode == O_WRONLY && stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
        if (!WaitReady(-1, 0, since)) return ETIMEDOUT;
        continue;
      }
      return error;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || (mode == O_WRONLY && ReadOnlyForAll(status.st_mode))) {
      close(fd);
      return EACCES;
    }
    Adopt(fd, status, mode == O_WRONLY, mode == O_RDONLY);
    return 0;
  }
}

// Reading and writing, else writing only, else reading only: the first mode
// granted. A directory is refused in every mode. Returns 0 or the host error.
int OpenInFirstMode(const std::string& path, Access access) {
  struct stat before {};
  if (stat(path.c_str(), &before) == 0 && IsSequential(before.st_mode)) return OpenSequential(path, access);
  for (const int mode : {O_RDWR, O_WRONLY, O_RDONLY}) {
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
      Adopt(fd, status, mode != O_RDONLY, mode != O_WRONLY);
      return 0;
    }
    if (!IsRefusal(error) || mode == O_RDONLY) return error;
    file1.writeRefusal = error;
  }
  return EACCES;
}

// An empty file with the upper-case name. An existing name (a dangling
// link, say) is not followed.
int CreateEmpty(const std::string& path) {
  const int fd = Retrying([&] { return open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0666); });
  if (fd < 0) return CreateError(errno);
  close(fd);
  return 0;
}

int Release(bool dropOutput);

void AdoptNewFile(const replacement::NewFile& newFile, int original) {
  file1.fd = newFile.fd;
  file1.writable = file1.readable = true;
  file1.replacing = true;
  file1.original = original;
  file1.newFile = newFile;
}

// A SAVE over a regular file opened for reading and writing goes to a new
// file that replaces it at the close, where the old one can be replaced in
// one step; otherwise it is written in place. Returns 0 or the host error.
int ReplaceOpenFile(const std::string& path) {
  if (!file1.writable || !file1.readable || file1.sequential) return 0;
  struct stat status {};
  if (fstat(file1.fd, &status) != 0) return 0;
  replacement::NewFile newFile;
  const int error = replacement::Begin(path, &status, newFile);
  if (error == replacement::kInPlace) return 0;
  if (error != 0) {
    Release(true);
    return error;
  }
  AdoptNewFile(newFile, file1.fd);
  return 0;
}

int OpenDiskFile(const std::string& path, WhenMissing whenMissing, Access access) {
  int error = OpenInFirstMode(path, access);
  if (error == ENOENT) {
    if (!IsDirectory(path.substr(0, path.rfind('/')))) return kPathNotFound;
    if (whenMissing == WhenMissing::kFail) return kFileNotFound;
    // A new name for a SAVE appears only once the file is complete.
    replacement::NewFile newFile;
    const int made = access == Access::kWrite ? replacement::Begin(path, nullptr, newFile) : replacement::kInPlace;
    if (made == 0) {
      AdoptNewFile(newFile, -1);
      return 0;
    }
    if (made != replacement::kInPlace) return CreateError(made);
    if (const int number = CreateEmpty(path); number != 0) return number;
    error = OpenInFirstMode(path, access);
  }
  if (error == 0 && access == Access::kWrite) error = ReplaceOpenFile(path);
  return error == 0 ? 0 : OpenError(error);
}

// A terminal is switched to raw transfer while it is file 1.
void MakeRaw() {
  if (!file1.sequential || tcgetattr(file1.fd, &file1.savedTerminal) != 0) return;
  termios raw = file1.savedTerminal;
  cfmakeraw(&raw);
  file1.rawTerminal = tcsetattr(file1.fd, TCSANOW, &raw) == 0;
}

// Gives a terminal back its settings, closes file 1 and forgets it. Returns
// the host error of the close, or 0 (a close interrupted by a signal has
// still released the descriptor). After a failure a terminal's output still
// queued is dropped first, so that the close does not wait for it.
int Release(bool dropOutput) {
  if (file1.rawTerminal) {
    if (dropOutput) tcflush(file1.fd, TCOFLUSH);
    tcsetattr(file1.fd, TCSANOW, &file1.savedTerminal);
  }
  int error = 0;
  if (file1.replacing) {
    // What was not put in the old file's place is dropped; the old file stays.
    replacement::Abandon(file1.newFile);
    if (file1.original >= 0) close(file1.original);
  } else if (file1.fd >= 0 && close(file1.fd) != 0 && errno != EINTR) {
    error = errno;
  }
  file1 = OpenFile{};
  return error;
}

// Waits, a frame at a time, until a terminal has sent what was written to
// it. Returns 0, or ETIMEDOUT when its queue stood still for the timeout.
int DrainTerminal() {
  int queued = 0;
  int before = -1;
  Clock::time_point since{};
  while (ioctl(file1.fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
    if (queued != before) {
      before = queued;
      since = Clock::now();
    }
    if (!WaitReady(-1, 0, since)) return ETIMEDOUT;
  }
  return 0;
}

void Forget() { Release(true); }

speed_t SpeedOf(int speed) {
  static const std::pair<int, speed_t> kSpeeds[] = {
      {75, B75},     {110, B110},     {150, B150},     {300, B300},     {600, B600},
      {1200, B1200}, {1800, B1800},   {2400, B2400},   {4800, B4800},   {9600, B9600},
      {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
  for (const auto& [value, code] : kSpeeds) {
    if (value == speed) return code;
  }
  return B300;
}

bool Configure(termios& line, const dosname::SerialOptions& options) {
  cfmakeraw(&line);
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  line.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  line.c_cflag |= kSizes[options.dataBits - 5] | CLOCAL | CREAD;
  // At 5 data bits the UART's second stop bit is one and a half long.
  if (options.stopTenths > 10) line.c_cflag |= CSTOPB;
  switch (options.parity) {
    case 'E': line.c_cflag |= PARENB; break;
    case 'O': line.c_cflag |= PARENB | PARODD; break;
    case 'M': line.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': line.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  return cfsetspeed(&line, SpeedOf(options.speed)) == 0;
}

int PortOpenError(int error) {
  switch (error) {
    // A port that opens with EIO has no hardware behind it.
    case ENOENT: case ENXIO: case ENODEV: case EIO: case EACCES: case EPERM: case ENOTDIR: return kDeviceUnavailable;
    case EBUSY: return kDeviceTimeout;
    default: return kDeviceIOError;
  }
}

// Reads the options of COM1: or COM2: and sets the host's port up.
// Returns an error number, or 0 when the port took the options.
int SetUpSerialPort(const std::string& port, const std::string& optionText) {
  dosname::SerialOptions options;
  if (!dosname::ParseSerialOptions(optionText, options)) return kBadFileName;
  const int fd = Retrying([&] { return open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) return PortOpenError(errno);
  termios line{};
  int number = 0;
  if (tcgetattr(fd, &line) != 0) {
    number = errno == ENOTTY ? kDeviceUnavailable : kDeviceIOError;
  } else if (!Configure(line, options) || tcsetattr(fd, TCSANOW, &line) != 0) {
    number = kDeviceIOError;
  }
  close(fd);
  return number;
}

// Device names cannot be opened for byte access; a serial port is set up
// first and may fail on its own.
int DeviceError(const dosname::DosPath& path) {
  switch (path.device) {
    case dosname::Device::kUnavailable: return kDeviceUnavailable;
    case dosname::Device::kSerial1:
    case dosname::Device::kSerial2: {
      const int port = path.device == dosname::Device::kSerial1 ? 0 : 1;
      const int number = SetUpSerialPort(serialPorts[port], path.options);
      return number != 0 ? number : kBadFileMode;
    }
    default: return kBadFileMode;
  }
}

// Checks the transfer's file and position, positions a disk file, and
// returns the descriptor.
int PositionFor(int32_t position, const std::source_location& where) {
  if (file1.fd < 0) RaiseError(kBadFileNameOrNumber, where);
  if (position < 1) RaiseError(kIllegalFunctionCall, where);
  // However long the transfer takes, the window is shown once a frame.
  presenter::KeepAlive();
  if (!file1.sequential && lseek(file1.fd, off_t{position} - 1, SEEK_SET) < 0) {
    RaiseError(TransferError(errno), where);
  }
  if (transferWatch != nullptr) transferWatch(position);
  return file1.fd;
}

[[noreturn]] void FailClosing(int number, const std::source_location& where) {
  Forget();
  RaiseError(number, where);
}

}  // namespace

void OpenByteFile(const Text& name, WhenMissing whenMissing, Access access, std::source_location where) {
  CloseByteFile(where);
  const dosname::DosPath path = dosname::ParseName(name);
  if (path.error != 0) RaiseError(path.error, where);
  if (path.device != dosname::Device::kNone) RaiseError(DeviceError(path), where);
  int number = 0;
  if (path.nulDevice) {
    // NUL is in every directory that exists, and in no other.
    const std::vector<std::string> directories(path.entries.begin(), path.entries.end() - 1);
    number = IsDirectory(HostPathOf(directories)) ? OpenDiskFile("/dev/null", WhenMissing::kFail, access)
                                                  : kPathNotFound;
  } else {
    number = OpenDiskFile(HostPathOf(path.entries), whenMissing, access);
  }
  if (number != 0) FailClosing(number, where);
  MakeRaw();
}

void ReadByteAt(int32_t position, Text& text, std::source_location where) {
  const int fd = PositionFor(position, where);
  size_t done = 0;
  bool waiting = false;
  Clock::time_point since{};
  while (done < text.size()) {
    // A pipe that no writer has opened yet reads as ended: it is waited on
    // until a writer comes, writes or goes.
    pollfd readable{fd, POLLIN, 0};
    if (file1.sequential && Retrying([&] { return poll(&readable, 1, 0); }) == 0) {
      if (!waiting) since = Clock::now();
      waiting = true;
      if (!WaitReady(fd, POLLIN, since)) RaiseError(kDeviceTimeout, where);
      continue;
    }
    const ssize_t got = Retrying([&] { return read(fd, text.data() + done, text.size() - done); });
    if (got > 0) {
      done += static_cast<size_t>(got);
      waiting = false;
    } else if (got == 0) {
      break;  // the end of the file, or the pipe's writer has gone
    } else if (errno == EAGAIN && file1.sequential) {
      if (!waiting) since = Clock::now();
      waiting = true;
      if (!WaitReady(fd, POLLIN, since)) RaiseError(kDeviceTimeout, where);
    } else {
      RaiseError(TransferError(errno), where);
    }
  }
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(done), text.end(), '\0');
}

namespace {

// A pipe or a device takes the bytes as fast as its reader lets it.
void WriteInSequence(int fd, const Text& text, const std::source_location& where) {
  size_t done = 0;
  bool waiting = false;
  Clock::time_point since{};
  while (done < text.size()) {
    const ssize_t put = Retrying([&] { return write(fd, text.data() + done, text.size() - done); });
    if (put > 0) {
      done += static_cast<size_t>(put);
      file1.written = true;
      waiting = false;
    } else if (put == 0 || errno == EAGAIN) {
      if (!waiting) since = Clock::now();
      waiting = true;
      if (!WaitReady(fd, POLLOUT, since)) RaiseError(kDeviceTimeout, where);
    } else {
      RaiseError(TransferError(errno), where);
    }
  }
}

}  // namespace

void WriteByteAt(int32_t position, const Text& text, std::source_location where) {
  const int fd = PositionFor(position, where);
  if (file1.sequential) {
    WriteInSequence(fd, text, where);
    return;
  }
  const ssize_t put = Retrying([&] { return write(fd, text.data(), text.size()); });
  if (put < 0) {
    const int error = errno;
    if (error == EBADF && file1.writeRefusal == EROFS) RaiseError(kPermissionDenied, where);
    if (TransferError(error) == kDiskFull) FailClosing(kDiskFull, where);
    RaiseError(TransferError(error), where);
  }
  file1.written = file1.written || put > 0;
  if (static_cast<size_t>(put) < text.size()) FailClosing(kDiskFull, where);
}

void ReserveBytes(int32_t count, std::source_location where) {
  if (file1.fd < 0) RaiseError(kBadFileNameOrNumber, where);
  // A file open for reading only fails at its first write, unreserved.
  if (!file1.writable || file1.sequential || count <= 0) return;
  if (Retrying([&] { return fallocate(file1.fd, FALLOC_FL_KEEP_SIZE, 0, count); }) == 0) return;
  const int number = TransferError(errno);
  if (number == kDiskFull) FailClosing(kDiskFull, where);
  if (number == kDeviceIOError) RaiseError(number, where);
  // A file system that cannot reserve room (EOPNOTSUPP and the like) takes
  // the writes unreserved.
}

namespace {

// The new file gets what the old one held after the bytes written, is
// flushed and takes the old one's place. Returns 0 or the host error.
int PutInPlace() {
  struct stat status {};
  if (fstat(file1.fd, &status) != 0) return errno;
  int error = 0;
  if (file1.original >= 0) error = replacement::CopyTail(file1.original, status.st_size, file1.newFile, presenter::KeepAlive);
  return error != 0 ? error : replacement::Commit(file1.newFile);
}

}  // namespace

void CloseByteFile(std::source_location where) {
  if (file1.fd < 0) return;
  if (file1.replacing) {
    // Nothing written, nothing replaced: the old file stays as it was.
    const int error = file1.written ? PutInPlace() : 0;
    Release(error != 0);
    if (error != 0) RaiseError(TransferError(error), where);
    return;
  }
  int number = 0;
  if (file1.written && !file1.sequential && Retrying([] { return fsync(file1.fd); }) != 0) {
    number = TransferError(errno);
  }
  if (file1.written && file1.rawTerminal && number == 0) {
    if (const int error = DrainTerminal(); error != 0) number = TransferError(error);
  }
  if (const int error = Release(number != 0); error != 0 && number == 0) number = TransferError(error);
  if (number != 0) RaiseError(number, where);
}

namespace files {

void SetDriveRoot(const std::string& hostDirectory) { driveRoot = hostDirectory; }
const std::string& DriveRoot() { return driveRoot; }
bool FileOpen() { return file1.fd >= 0; }
void CloseAll() { Forget(); }

void Reset() {
  Forget();
  transferWatch = nullptr;
  serialPorts[0] = kDefaultPorts[0];
  serialPorts[1] = kDefaultPorts[1];
}

void SetTransferWatch(void (*watch)(int32_t position)) { transferWatch = watch; }
void SetSerialPorts(const std::string& first, const std::string& second) {
  serialPorts[0] = first;
  serialPorts[1] = second;
}

}  // namespace files
}  // namespace machine
