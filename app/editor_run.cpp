/*
 * Sets drive C: and the close click first, then runs the editor on the given host.
 */
#include "app/editor_run.h"

#include "editor/editor.h"
#include "machine/files.h"
#include "machine/mouse.h"
#include "machine/run.h"

namespace app {

int RunEditorOn(machine::Host& host, const StartRequest& request) {
  machine::files::SetDriveRoot(request.driveRoot);
  machine::mouse::SetCloseClick(editor::kQuitItemX, editor::kQuitItemY);
  // Must outlive RunProgram, which runs on this host.
  const machine::InstalledHost installed(&host);
  return machine::RunProgram(editor::StartEditor);
}

}  // namespace app
