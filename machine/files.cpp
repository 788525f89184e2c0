// File services: the DOS name rules (dosname.h) give a path from drive C:'s
// root, whose 8.3 entries are looked up without regard to case under the
// drive's host directory (name_lookup.h). Nothing typed can name a place
// outside that directory: ".." never climbs above the root and every entry
// is joined under it. A symbolic link in it is followed wherever it leads,
// to a file or to a directory, as the host's own programs follow it: the
// links there are its owner's doing, as a folder mounted there would be.
// The host's own calls are the platform's (platform_files.h); waits on
// pipes and devices are device_wait.h's.
#include "machine/files.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "machine/clock.h"
#include "machine/device_wait.h"
#include "machine/dosname.h"
#include "machine/error.h"
#include "machine/host.h"
#include "machine/name_lookup.h"
#include "machine/platform_files.h"
#include "machine/presenter.h"

namespace machine {
namespace {

using devicewait::Waited;

std::string driveRoot = ".";
std::string serialPorts[2] = {platform::DefaultSerialPort(0), platform::DefaultSerialPort(1)};
void (*transferWatch)(int32_t) = nullptr;
void (*driveRefresh)() = nullptr;

// A disk file's first bytes, as many as an icon file has, are held in the
// program while it is open, so that a command moving them one at a time
// costs the file one read (at the first byte read) and one write (before the
// flush), not a positioning and a transfer for each byte. Bytes elsewhere,
// and every byte of a device or a pipe, go to the file as they come.
constexpr int kHeldBytes = 1400;

struct HeldBytes {
  std::array<char, kHeldBytes> bytes{};
  int filled = -1;  // bytes of the file read in; -1 before they are read
  // The bytes written here and not yet to the file: from..to.
  int dirtyFrom = kHeldBytes;
  int dirtyTo = 0;
};

struct OpenFile {
  bool open = false;
  bool sequential = false;  // a character device or a pipe: no positioning
  bool writable = false;
  bool written = false;
  HeldBytes held;
};
OpenFile file1;

void Forget() {
  platform::Close(true);
  file1 = OpenFile{};
}

[[noreturn]] void FailClosing(int number, const SourceLocation& where) {
  Forget();
  RaiseError(number, where);
}

// Opens file 1, waiting while a pipe to be written has no reader yet.
int OpenWaiting(const std::string& path, WhenMissing whenMissing, Access access) {
  const auto since = clock::Now();
  for (;;) {
    platform::OpenedFile opened;
    const int number = platform::Open(driveRoot, path, whenMissing, access, opened);
    if (number == 0) {
      file1 = OpenFile{true, opened.sequential, opened.writable, false, HeldBytes{}};
      return 0;
    }
    if (number != platform::kNotYet) return number;
    if (!devicewait::WaitReady(Waited::kSlice, since)) return kDeviceTimeout;
  }
}

// Device names cannot be opened for byte access; a serial port is set up
// first and may fail on its own.
int DeviceError(const dosname::DosPath& path) {
  switch (path.device) {
    case dosname::Device::kUnavailable: return kDeviceUnavailable;
    case dosname::Device::kSerial1:
    case dosname::Device::kSerial2: {
      dosname::SerialOptions options;
      if (!dosname::ParseSerialOptions(path.options, options)) return kBadFileName;
      const int port = path.device == dosname::Device::kSerial1 ? 0 : 1;
      const int number = platform::SetUpSerialPort(serialPorts[port], options);
      return number != 0 ? number : kBadFileMode;
    }
    default: return kBadFileMode;
  }
}

// Checks the transfer's file and position; before each byte, however long
// the transfer takes, the window is shown once a frame.
void CheckTransfer(int32_t position, const SourceLocation& where) {
  if (!file1.open) RaiseError(kBadFileNameOrNumber, where);
  if (position < 1) RaiseError(kIllegalFunctionCall, where);
  presenter::KeepAlive();
}

// Positions a disk file for a transfer that goes to it directly.
void PositionFor(int32_t position, const SourceLocation& where) {
  if (!file1.sequential) {
    if (const int number = platform::Seek(int64_t{position} - 1); number != 0) RaiseError(number, where);
  }
  if (transferWatch != nullptr) transferWatch(position);
}

// Whether the size bytes from position are served from the held bytes: a
// disk file's, inside them. A file opened for reading only meets its
// refusal at the write itself, as every transfer does.
bool Held(int32_t position, size_t size, bool writing) {
  return !file1.sequential && (file1.writable || !writing) && size <= size_t{kHeldBytes} &&
         position - 1 <= kHeldBytes - static_cast<int32_t>(size);
}

// Writes what is written in the held bytes to the file. Returns 0 or the
// error number; a write the file system takes only in part is a full disk.
int WriteHeld() {
  HeldBytes& held = file1.held;
  if (held.dirtyFrom >= held.dirtyTo) return 0;
  const auto size = static_cast<size_t>(held.dirtyTo - held.dirtyFrom);
  if (const int number = platform::Seek(held.dirtyFrom); number != 0) return number;
  const platform::Moved put = platform::Write(held.bytes.data() + held.dirtyFrom, size);
  file1.written = file1.written || put.bytes > 0;
  if (put.error != 0) return put.error;
  if (put.bytes < size) return kDiskFull;
  held.dirtyFrom = kHeldBytes;
  held.dirtyTo = 0;
  return 0;
}

// The same before a transfer that goes to the file directly; a full disk
// closes file 1 first, as a write of the transfer's own would.
void WriteHeldBefore(const SourceLocation& where) {
  const int number = WriteHeld();
  if (number == kDiskFull) FailClosing(number, where);
  if (number != 0) RaiseError(number, where);
}

// Reads the file's first bytes in, once: what is written comes first.
void FillHeld(const SourceLocation& where) {
  HeldBytes& held = file1.held;
  if (held.filled >= 0) return;
  WriteHeldBefore(where);
  size_t done = 0;
  while (done < held.bytes.size()) {
    // Each read is placed: not every platform's read moves the position.
    if (const int number = platform::Seek(static_cast<int64_t>(done)); number != 0) RaiseError(number, where);
    const platform::Moved got = platform::Read(held.bytes.data() + done, held.bytes.size() - done);
    if (got.error != 0) RaiseError(got.error, where);
    if (got.bytes == 0) break;  // the end of the file
    done += got.bytes;
  }
  held.filled = static_cast<int>(done);
}

// Waits on a pipe or a device in which nothing moved; the still time counts
// from the first wait since bytes last moved.
void WaitMoving(Waited waited, bool& waiting, devicewait::Clock::time_point& since, const SourceLocation& where) {
  if (!waiting) since = clock::Now();
  waiting = true;
  if (!devicewait::WaitReady(waited, since)) RaiseError(kDeviceTimeout, where);
}

// A pipe or a device takes the bytes as fast as its reader lets it.
void WriteInSequence(const Text& text, const SourceLocation& where) {
  size_t done = 0;
  bool waiting = false;
  devicewait::Clock::time_point since{};
  while (done < text.size()) {
    const platform::Moved put = platform::Write(text.data() + done, text.size() - done);
    if (put.bytes > 0) {
      done += put.bytes;
      file1.written = true;
      waiting = false;
    } else if (put.error == platform::kNotYet) {
      WaitMoving(Waited::kWritable, waiting, since, where);
    } else {
      RaiseError(put.error, where);
    }
  }
}

// Waits, a frame at a time, until a terminal has sent what was written to
// it. Returns 0, or "Device timeout" when its queue stood still for the
// timeout.
int DrainTerminal() {
  int queued = 0;
  int before = -1;
  devicewait::Clock::time_point since{};
  while (platform::OutputQueued(queued) && queued > 0) {
    if (queued != before) {
      before = queued;
      since = clock::Now();
    }
    if (!devicewait::WaitReady(Waited::kSlice, since)) return kDeviceTimeout;
  }
  return 0;
}

}  // namespace

void OpenByteFile(const Text& name, WhenMissing whenMissing, Access access, SourceLocation where) {
  CloseByteFile(where);
  if (driveRefresh != nullptr) driveRefresh();
  const dosname::DosPath path = dosname::ParseName(name);
  if (path.error != 0) RaiseError(path.error, where);
  if (path.device != dosname::Device::kNone) RaiseError(DeviceError(path), where);
  int number = 0;
  if (path.nulDevice) {
    // NUL is in every directory that exists, and in no other.
    const std::vector<std::string> directories(path.entries.begin(), path.entries.end() - 1);
    number = platform::IsDirectory(names::HostPathOf(driveRoot, directories))
                 ? OpenWaiting(platform::NullDevicePath(), WhenMissing::kFail, access)
                 : kPathNotFound;
  } else {
    number = OpenWaiting(names::HostPathOf(driveRoot, path.entries), whenMissing, access);
  }
  if (number != 0) FailClosing(number, where);
}

void ReadByteAt(int32_t position, Text& text, SourceLocation where) {
  CheckTransfer(position, where);
  if (Held(position, text.size(), false)) {
    FillHeld(where);
    if (transferWatch != nullptr) transferWatch(position);
    // Bytes beyond the end of the file read as character 0.
    const HeldBytes& held = file1.held;
    for (size_t i = 0; i < text.size(); ++i) {
      const int at = position - 1 + static_cast<int>(i);
      text[i] = at < held.filled ? held.bytes[static_cast<size_t>(at)] : '\0';
    }
    return;
  }
  WriteHeldBefore(where);
  PositionFor(position, where);
  size_t done = 0;
  bool waiting = false;
  devicewait::Clock::time_point since{};
  while (done < text.size()) {
    const platform::Moved got = platform::Read(text.data() + done, text.size() - done);
    if (got.bytes > 0) {
      done += got.bytes;
      waiting = false;
    } else if (got.error == platform::kNotYet) {
      WaitMoving(Waited::kReadable, waiting, since, where);
    } else if (got.error != 0) {
      RaiseError(got.error, where);
    } else {
      break;  // the end of the file, or the pipe's writer has gone
    }
  }
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(done), text.end(), '\0');
}

void WriteByteAt(int32_t position, const Text& text, SourceLocation where) {
  CheckTransfer(position, where);
  HeldBytes& held = file1.held;
  const int from = position - 1;
  const int to = from + static_cast<int>(text.size());
  if (Held(position, text.size(), true)) {
    // Bytes not yet read in are not known: what is written there must be
    // one run, written to the file as one.
    if (held.filled < 0 && held.dirtyFrom < held.dirtyTo && (to < held.dirtyFrom || from > held.dirtyTo)) {
      WriteHeldBefore(where);
    }
    if (transferWatch != nullptr) transferWatch(position);
    std::memcpy(held.bytes.data() + from, text.data(), text.size());
    held.dirtyFrom = std::min(held.dirtyFrom, from);
    held.dirtyTo = std::max(held.dirtyTo, to);
    if (held.filled >= 0) held.filled = std::max(held.filled, to);
    return;
  }
  WriteHeldBefore(where);
  // What is written past the held bytes' end may change them.
  if (from < kHeldBytes) held.filled = -1;
  PositionFor(position, where);
  if (file1.sequential) {
    WriteInSequence(text, where);
    return;
  }
  const platform::Moved put = platform::Write(text.data(), text.size());
  if (put.error == kDiskFull) FailClosing(kDiskFull, where);
  if (put.error != 0) RaiseError(put.error, where);
  file1.written = file1.written || put.bytes > 0;
  if (put.bytes < text.size()) FailClosing(kDiskFull, where);
}

void ReserveBytes(int32_t count, SourceLocation where) {
  if (!file1.open) RaiseError(kBadFileNameOrNumber, where);
  // A file open for reading only fails at its first write, unreserved.
  if (!file1.writable || file1.sequential || count <= 0) return;
  const int number = platform::Reserve(count);
  if (number == kDiskFull) FailClosing(kDiskFull, where);
  if (number == kDeviceIOError) RaiseError(number, where);
  // Any other refusal is a file system that cannot reserve room at all: it
  // takes the writes unreserved.
}

void CloseByteFile(SourceLocation where) {
  if (!file1.open) return;
  int number = WriteHeld();
  // However long the flush copies an old file's bytes, the window is shown
  // once a frame.
  if (number == 0 && file1.written && !file1.sequential) number = platform::Sync(presenter::KeepAlive);
  if (file1.written && number == 0) number = DrainTerminal();
  if (const int closing = platform::Close(number != 0); closing != 0 && number == 0) number = closing;
  file1 = OpenFile{};
  if (number != 0) RaiseError(number, where);
}

namespace platform {

int FirstModeGranted(const std::function<int(OpenMode)>& tryMode) {
  for (const OpenMode mode : {OpenMode::kReadWrite, OpenMode::kWriteOnly, OpenMode::kReadOnly}) {
    if (const int answer = tryMode(mode); answer != kRefused) return answer;
  }
  return kRefused;
}

}  // namespace platform

namespace files {

void SetDriveRoot(const std::string& hostDirectory) { driveRoot = hostDirectory; }
void SetDriveRefresh(void (*refresh)()) { driveRefresh = refresh; }
bool FileOpen() { return file1.open; }
// Closes file 1 without any check, at the end of the run.
void CloseAll() { Forget(); }

void Reset() {
  Forget();
  transferWatch = nullptr;
  serialPorts[0] = platform::DefaultSerialPort(0);
  serialPorts[1] = platform::DefaultSerialPort(1);
}

void SetTransferWatch(void (*watch)(int32_t position)) { transferWatch = watch; }
void SetSerialPorts(const std::string& first, const std::string& second) {
  serialPorts[0] = first;
  serialPorts[1] = second;
}

}  // namespace files
}  // namespace machine
