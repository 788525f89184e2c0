// File services: one open file ("file 1"), opened by a DOS-style name and
// read or written one byte at any position.
#pragma once

#include <cstdint>
#include <string>

#include "machine/source_location.h"
#include "machine/text.h"

namespace machine {

// What opening a name that does not exist does: create it empty (SAVE), or
// fail with "File not found" (LOAD).
enum class WhenMissing { kCreate, kFail };
// What the command does with the file. A disk file is opened for reading and
// writing where it can be, whatever the command; a pipe or a device only for
// what the command needs, so that the program never holds both ends itself.
enum class Access { kRead, kWrite };

// A pipe or a device never blocks the program: while one is waited on, the
// window keeps being shown and answered, and 5 seconds in which nothing
// moves fail with "Device timeout".
void OpenByteFile(const Text& name, WhenMissing whenMissing, Access access,
                  SourceLocation where = SourceLocation::current());
// position counts from 1; the text's length is the number of bytes moved.
// Bytes beyond the end of the file read as character 0.
void ReadByteAt(int32_t position, Text& text, SourceLocation where = SourceLocation::current());
void WriteByteAt(int32_t position, const Text& text, SourceLocation where = SourceLocation::current());
// Makes sure file 1 has room for its first count bytes before any of them is
// overwritten, so a write cannot run out of space half-way. Contents and
// length stay as they are.
void ReserveBytes(int32_t count, SourceLocation where = SourceLocation::current());
// Closes file 1; what was written is on stable storage first. Written for a
// command that writes, a regular file is a new file beside the old one (or
// beside no file, for a new name) that takes its place here, in one step,
// with the old file's bytes after those written: until then, and after any
// failure, the old file is as it was. Closing when no file is open does
// nothing.
void CloseByteFile(SourceLocation where = SourceLocation::current());

namespace files {

// Drive C: is this host directory (the directory the program started in).
void SetDriveRoot(const std::string& hostDirectory);
// Called as each command starts to open a file, for a drive that others
// change while the program runs (the page's, shared by the browser's tabs),
// so that the command finds the drive as it is now (nullptr for none).
void SetDriveRefresh(void (*refresh)());
bool FileOpen();
// Closes file 1 without any check, at the end of the run.
void CloseAll();

void Reset();

// For tests: a function called with the position just before each one-byte
// transfer, after the positioning (nullptr for none).
void SetTransferWatch(void (*watch)(int32_t position));
// For tests: the host serial ports behind COM1: and COM2: (by default
// /dev/ttyS0 and /dev/ttyS1).
void SetSerialPorts(const std::string& first, const std::string& second);

}  // namespace files
}  // namespace machine
