// What every main does once its command line is read: the editor run on a
// host, with drive C: where the command line put it.
#pragma once

#include "app/command_line.h"
#include "machine/host.h"

namespace app {

// Returns the run's exit status.
int RunEditorOn(machine::Host& host, const StartRequest& request);

}  // namespace app
