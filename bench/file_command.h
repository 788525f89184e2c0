// One LOAD or SAVE run to its end on the headless host, with "pic" typed at
// its prompt, for the measurements of the file commands.
#pragma once

#include "host/headless/headless_host.h"
#include "machine/display.h"
#include "machine/run.h"

namespace bench {

// The exit status of the run: 0 when the command ended without a failure.
inline int RunFileCommand(headless::HeadlessHost& host, void (*command)()) {
  host.script.clear();
  host.waits.clear();
  host.Type("pic\r");
  // The end of each run goes back to text mode, so each starts in graphics.
  return machine::RunProgram([command] {
    machine::SetScreenMode(12);
    machine::ResetTextWindow();
    command();
  });
}

}  // namespace bench
