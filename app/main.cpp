// Pixloom: the editor in a desktop window.
#include "app/command_line.h"
#include "app/standard_streams.h"
#include "editor/editor.h"
#include "host/sdl/sdl_host.h"
#include "machine/files.h"
#include "machine/mouse.h"
#include "machine/run.h"

int main(int argc, char** argv) {
  app::OpenClosedStandardStreams();
  const app::StartRequest request = app::ReadCommandLine(argc, argv);
  if (!request.run) return request.status;
  machine::files::SetDriveRoot(request.driveRoot);
  machine::mouse::SetCloseClick(editor::kQuitItemX, editor::kQuitItemY);
  sdlhost::SdlHost host;
  machine::InstallHost(&host);
  const int status = machine::RunProgram(editor::StartEditor);
  machine::InstallHost(nullptr);
  return status;
}
