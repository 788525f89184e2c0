// What the console needs of the system: the kind of a standard stream,
// writing to one, a key on the terminal, and redirected input a byte at a
// time. One implementation for POSIX systems, one for Windows.
#pragma once

#include <string_view>

#include "machine/host.h"

namespace machine::console::io {

enum class Stream { kInput, kOutput, kError };

// A regular file or a pipe; a terminal, a null device or a closed stream
// counts as the console.
bool Redirected(Stream stream);
// Writes all of bytes, or stops where the stream is gone.
void WriteAll(Stream stream, std::string_view bytes);
// Waits for one key on the terminal, not echoed; returns at once when input
// is not a terminal.
void WaitKey();

// kFailed: standard input cannot be read at all (what failed has been
// said on standard error).
enum class InputByte { kRead, kNotReady, kEnded, kFailed };
// One byte of redirected standard input, without waiting for it.
InputByte ReadInputByte(unsigned char& byte);

// What a wait for redirected standard input watches: descriptor 0 where
// the system waits on descriptors; on Windows, whose waits cannot watch a
// pipe, the event of the thread that reads it.
WakeOn InputWake();

}  // namespace machine::console::io
