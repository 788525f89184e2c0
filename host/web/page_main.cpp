// Pixloom on a web page: the editor on the canvas host, drive C: in the
// browser's storage (set up by the page before this runs). After a run the
// page shows its text screen until "Start again".
#include "editor/editor.h"
#include "host/web/web_host.h"
#include "machine/files.h"
#include "machine/mouse.h"
#include "machine/run.h"

// The page's side, in library_pixloom.js: reads drive C: as stored now.
extern "C" void pixloom_drive_refresh();

int main() {
  machine::files::SetDriveRoot("/drive");
  machine::files::SetDriveRefresh(pixloom_drive_refresh);
  machine::mouse::SetCloseClick(editor::kQuitItemX, editor::kQuitItemY);
  webhost::WebHost host;
  const machine::InstalledHost installed(&host);
  for (;;) {
    machine::RunProgram(editor::StartEditor);
    host.ShowTextScreen();
    host.WaitStartAgain();
    machine::ResetMachine();
    editor::ResetEditorState();
  }
}
