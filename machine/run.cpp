#include "machine/run.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "machine/console.h"
#include "machine/display.h"
#include "machine/files.h"
#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/presenter.h"

namespace machine {
namespace {

[[noreturn]] void EndRunWith(int status, const std::string& lineForStandardError) {
  files::CloseAll();
  // The text cursor's shape is never changed, so there is none to give back.
  display::RestoreStartMode();
  if (!lineForStandardError.empty()) console::WriteError(lineForStandardError + "\n");
  throw RunEnded{status};
}

std::string ReportLine(const Failure& failure) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", failure.address >> 16, failure.address & 0xFFFFu);
  return std::string(ErrorMessage(failure.number)) + " in module PIXLOOM1 at address " + address;
}

// Keys typed before the prompt, those still on their way from the window
// included, are discarded; then one key, or the window's close button.
void WaitWindowKey() {
  presenter::PumpInput(0);
  keyboard::Flush();
  {
    const keyboard::KeyWait waiting;
    while (keyboard::Waiting() == 0 && !presenter::CloseRequested()) presenter::PumpInput(kWaitForever);
  }
  keyboard::Flush();
}

}  // namespace

int RunProgram(const std::function<void()>& entry) {
  // A standard output or a pipe whose reader has gone makes the write fail
  // instead of ending the program: the run still ends with its own status.
  // (Windows has no such signal: there the write just fails.)
#if defined(SIGPIPE)
  std::signal(SIGPIPE, SIG_IGN);
#endif
  try {
    try {
      entry();
      EndRun(0);
    } catch (const Failure& failure) {
      FatalReport(failure);
    }
  } catch (const RunEnded& ended) {
    return ended.status;
  }
}

void EndRun(int status) { EndRunWith(status, ""); }

void DisplayLost(const std::string& what) {
  EndRunWith(kDisplayLostStatus, "pixloom: lost the connection to the display " + what);
}

void FatalReport(const Failure& failure) {
  const std::string line = ReportLine(failure);
  const bool bothConsole = !console::InputRedirected() && !console::OutputRedirected();
  const bool inWindow = display::Mode() == 12 && !console::OutputRedirected();
  if (inWindow) {
    display::ConsoleWrite("", true);
    display::ConsoleWrite(line, true);
    if (bothConsole) {
      display::ConsoleWrite("", true);
      display::ConsoleWrite("Hit any key to return to system", false);
      presenter::Flush();
      presenter::Pause(250);
      WaitWindowKey();
      display::ConsoleWrite("", true);
    }
    presenter::Flush();
    EndRunWith(failure.number, line);
  }
  console::Write("\n" + line + "\n");
  if (bothConsole) {
    console::Write("\nHit any key to return to system");
    presenter::Pause(250);
    console::WaitTerminalKey();
    console::Write("\n");
  }
  EndRunWith(failure.number, "");
}

void ResetMachine() {
  display::Reset();
  mouse::Reset();
  keyboard::Reset();
  presenter::Reset();
  files::Reset();
}

}  // namespace machine
