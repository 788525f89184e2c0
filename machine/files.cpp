// File services: the DOS name rules (dosname.h) give a path from drive C:'s
// root, whose 8.3 entries are looked up without regard to case under the
// drive's host directory (name_lookup.h). Nothing typed can name a place
// outside that directory: ".." never climbs above the root and every entry
// is joined under it. The host's own calls are the platform's
// (platform_files.h); waits on pipes and devices are device_wait.h's.
#include "machine/files.h"

#include <algorithm>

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

struct OpenFile {
  bool open = false;
  bool sequential = false;  // a character device or a pipe: no positioning
  bool writable = false;
  bool written = false;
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
      file1 = OpenFile{true, opened.sequential, opened.writable, false};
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

// Checks the transfer's file and position and positions a disk file.
void PositionFor(int32_t position, const SourceLocation& where) {
  if (!file1.open) RaiseError(kBadFileNameOrNumber, where);
  if (position < 1) RaiseError(kIllegalFunctionCall, where);
  // However long the transfer takes, the window is shown once a frame.
  presenter::KeepAlive();
  if (!file1.sequential) {
    if (const int number = platform::Seek(int64_t{position} - 1); number != 0) RaiseError(number, where);
  }
  if (transferWatch != nullptr) transferWatch(position);
}

// Waits on a pipe or a device in which nothing moved; the still time counts
// from the first wait since bytes last moved.
void WaitMoving(Waited waited, bool& waiting, devicewait::Clock::time_point& since,
                const SourceLocation& where) {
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
  if (number != 0) RaiseError(number, where);
}

void CloseByteFile(SourceLocation where) {
  if (!file1.open) return;
  int number = 0;
  if (file1.written && !file1.sequential) number = platform::Sync();
  if (file1.written && number == 0) number = DrainTerminal();
  if (const int closing = platform::Close(number != 0); closing != 0 && number == 0) number = closing;
  file1 = OpenFile{};
  if (number != 0) RaiseError(number, where);
}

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
