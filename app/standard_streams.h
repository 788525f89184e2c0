// The standard descriptors at start, and the one-line complaint about an
// answer (--help, --version) that could not be written.
#pragma once

namespace app {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file or display connection opened later takes a standard number (the
// farewell would otherwise go into the display's socket). Call it first.
void OpenClosedStandardStreams();

// Writes text on standard output and returns the exit status: 0, or 1 when
// the write failed or standard output was closed at start, after a line
// "program: write error: reason" on standard error.
int PrintAnswer(const char* program, const char* text);

}  // namespace app
