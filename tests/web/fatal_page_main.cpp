// A page whose program fails at once in the window, for the page's test of
// the fatal error report: the same host and run as the editor's page.
#include "host/web/web_host.h"
#include "machine/display.h"
#include "machine/error.h"
#include "machine/files.h"
#include "machine/run.h"

int main() {
  machine::files::SetDriveRoot("/drive");
  webhost::WebHost host;
  const machine::InstalledHost installed(&host);
  for (;;) {
    machine::RunProgram([] {
      machine::SetScreenMode(12);
      machine::PrintText("work");
      machine::RaiseError(machine::kDiskFull);
    });
    host.ShowTextScreen();
    host.WaitStartAgain();
    machine::ResetMachine();
  }
}
