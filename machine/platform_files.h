// The operating system's side of the file services: what files.cpp asks of
// the platform's file system, devices and ports. files.cpp keeps the DOS
// rules (names, devices, positions, the order in which an open tries its
// modes, a file system that cannot reserve room, the 5-second device
// timeout, the window kept alive during waits and long copies, a disk
// file's bytes held in the program); an implementation keeps the host's:
// its calls, its descriptors, its error codes.
//
// One implementation is linked per platform: machine/posix/ (Linux and the
// page's file system) or machine/win32/ (Windows), chosen in
// machine/CMakeLists.txt. Another platform puts its own beside them, under
// machine/<platform>/, with the same functions.
//
// Rules every implementation keeps:
// - No call waits on a device or a pipe. Where nothing can move yet, it
//   answers kNotYet; the file services wait (WaitReady, in frame slices)
//   and call again.
// - Failures come back as the file services' error numbers (error.h),
//   never as host codes: the table from host errors to messages is the
//   implementation's.
// - At most one host file (file 1) is open at a time; the implementation
//   holds it from a successful Open until Close.
// - Paths are drive C:'s host directory with entries joined by '/'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/dosname.h"
#include "machine/files.h"

namespace machine::platform {

// Answered where nothing can move yet (see above).
inline constexpr int kNotYet = -1;

// --- The DOS rules of an open, kept once in files.cpp for every platform

// The access modes an open asks for, in the order DOS tries them.
enum class OpenMode { kReadWrite, kWriteOnly, kReadOnly };
// A try's answer when the mode is refused, so that the next is tried.
inline constexpr int kRefused = -2;
// Reading and writing, else writing only, else reading only: tries each mode
// in turn until one is not refused, and returns that try's answer (0 for a
// mode granted, or anything else that ends the open); kRefused when every
// mode is. A read-only file so opens for reading only, as under DOS.
int FirstModeGranted(const std::function<int(OpenMode)>& tryMode);

// --- Names under drive C:

bool IsDirectory(const std::string& path);
// Appends the names of a directory's entries; false when it cannot be
// listed.
bool ListDirectory(const std::string& path, std::vector<std::string>& names);
// The host path of the empty device that NUL names.
std::string NullDevicePath();

// --- Serial ports

// The host port behind COM1: (index 0) or COM2: (index 1) by default.
std::string DefaultSerialPort(int index);
// Sets the host port up with the options. Returns 0 or an error number.
int SetUpSerialPort(const std::string& port, const dosname::SerialOptions& options);

// --- File 1

struct OpenedFile {
  bool sequential = false;  // a device or a pipe: no positioning, no reserving
  bool writable = false;    // opened with writing
};

// Opens path as file 1; path is under driveRoot, drive C:'s host directory
// (or is the NUL device's path). A disk file is opened for reading and writing where
// it can be, whatever the command; a device or a pipe only for what access
// needs. A missing file is created empty under this name when whenMissing
// says so, else it fails with "File not found". A terminal is switched to
// raw transfer while it is file 1. Returns 0 (with opened filled in), an
// error number, or kNotYet while a pipe to be written has no reader.
// For access kWrite a regular file (or a new name) is written, where the
// platform can, as a new file that takes the old one's place in one step at
// Sync, with the old file's bytes after those written; until then, and when
// Close comes first, the old file stays as it was and no new name appears.
int Open(const std::string& driveRoot, const std::string& path, WhenMissing whenMissing, Access access,
         OpenedFile& opened);

// Positions a disk file at offset bytes from its start. Returns 0 or an
// error number.
int Seek(int64_t offset);

struct Moved {
  size_t bytes = 0;  // moved by the call
  int error = 0;     // an error number, kNotYet, or 0
};
// Reads up to size bytes at the position. Nothing moved with no error is
// the end of the file (or of a pipe whose writer has gone); a pipe that no
// writer has opened yet is kNotYet.
Moved Read(char* data, size_t size);
// Writes up to size bytes at the position. A disk file takes all of them
// or fails; a device or a pipe may take part, or answer kNotYet.
Moved Write(const char* data, size_t size);

// Gives a disk file room for its first count bytes, contents and length
// unchanged. Returns 0 or the error number of the refusal.
int Reserve(int32_t count);

// Puts what was written to a disk file on stable storage, and a new file
// written for a SAVE in its place (see Open); between() is called between
// the blocks of a long copy of the old file's bytes. Returns 0 or an error
// number.
int Sync(void (*between)());
// The bytes a terminal still has to send of what was written to it; false
// when file 1 is no terminal in raw transfer (or the queue cannot be read).
bool OutputQueued(int& bytes);

// Closes file 1 and forgets it; a terminal gets its own settings back.
// failed: an error came first, or the run ends with the file open; a
// terminal's output still queued is then dropped, so that the close does
// not wait for it. Returns 0 or the error number of the close. Closing
// with no file open does nothing.
int Close(bool failed);

// Waits up to ms milliseconds (0: only looks) for file 1 to have bytes to
// read (reading) or room to take some (not reading). True when it has, or
// when its other end hung up: the next transfer tells which.
bool WaitReady(bool reading, int ms);
// Waits ms milliseconds on nothing.
void Sleep(int ms);

}  // namespace machine::platform
