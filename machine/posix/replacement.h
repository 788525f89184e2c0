// Replacing a file in one step: the new contents go into a file of their own
// beside the old one, which is flushed and then renamed over it, so that any
// reader, a crash, a kill or a power cut finds the old file or the new one,
// whole, never a mix. Plain host calls, errors as host error numbers; used by
// the file services and by pixloom-convert.
#pragma once

#include <sys/types.h>

#include <string>

struct stat;

namespace replacement {

// Begin's answer when the name cannot be replaced in one step and is to be
// written in place: a file with several names (a rename would part them),
// one in a directory the user may not write (or may not remove it from),
// anything but a regular file, one whose owner, group, permission bits or
// extended attributes a new file cannot be given, and a name already taken
// by something that is not a file (a dangling symbolic link, say) when a new
// file is asked for.
constexpr int kInPlace = -1;

struct NewFile {
  int fd = -1;            // open for reading and writing; -1 when none
  std::string target;     // the name it takes: a symbolic link's final target
  std::string directory;  // the target's directory
  std::string temporary;  // its name while it is written, empty while it has none
  bool replaces = false;  // an old file is replaced, rather than a new name made
};

// Starts the file that is to replace the regular file at path, which is
// `existing` (as fstat gave it for the file the caller opened), or with no
// `existing` a new file to be made at path. A replacing file gets the old
// one's owner and group, permission bits and extended attributes (its access
// control lists among them); where the process cannot give it all of them
// exactly, the answer is kInPlace, so that a replacement never gives anyone
// more than the old file gave. A new file gets the usual mode for the
// process's umask. Returns 0 with file open, kInPlace, or the host error of
// making the file: lack of room, of descriptors or of memory is an error,
// never a reason to write in place.
int Begin(const std::string& path, const struct stat* existing, NewFile& file);

// Copies the bytes of the file open as `from`, from offset on, to the same
// offsets of the new file, which ends up as long as that file; its holes
// stay holes. between(), when given, is called between blocks of a few
// megabytes. Returns 0 or the host error.
int CopyTail(int from, off_t offset, NewFile& file, void (*between)());

// The bytes of data the file open as fd holds, holes not counted (all of its
// length where the file system cannot tell them); counting stops once past
// enough.
off_t DataBytes(int fd, off_t enough);

// Flushes the new file to disk, puts it in the target's place in one step and
// flushes the directory. Returns 0 or the host error. A failure before the
// rename leaves the target as it was and no trace of the new file; a failed
// flush of the directory is reported although the new file is in place.
int Commit(NewFile& file);

// Closes the new file and removes what there is of it; the target stays.
void Abandon(NewFile& file);

}  // namespace replacement
