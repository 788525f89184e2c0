// The run as a whole: starting it, the fatal error report and its end.
#pragma once

#include <functional>
#include <string>

#include "machine/error.h"

namespace machine {

// Thrown once the end-of-run steps are done; whoever started the run turns
// it into the process's exit status.
struct RunEnded {
  int status;
};

// Runs the program: the entry never returns normally; a Failure it lets out
// gets the fatal error report. Returns the exit status.
int RunProgram(const std::function<void()>& entry);

// The end-of-run steps (files closed, starting mode restored), then RunEnded.
[[noreturn]] void EndRun(int status);

// The exit status of a run whose display went away under it.
inline constexpr int kDisplayLostStatus = 3;

// The connection to the display has gone (the X server or the Wayland
// compositor ended, the Windows session is ending): there is no window to
// go on in, nor one to say goodbye in. The end-of-run steps, then one line
// on standard error naming what was lost, and the run ends with
// kDisplayLostStatus.
[[noreturn]] void DisplayLost(const std::string& what);

// Writes the fatal error report of a failure to the console, then ends the
// run with the error's number as its exit status.
[[noreturn]] void FatalReport(const Failure& failure);

// Puts every machine service back to its state at program start (tests run
// several programs in one process).
void ResetMachine();

}  // namespace machine
