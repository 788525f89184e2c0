// Pixloom: the editor in a desktop window.
#include <unistd.h>

#include <string>

#include "editor/editor.h"
#include "host/sdl/sdl_host.h"
#include "machine/files.h"
#include "machine/run.h"

int main() {
  char* startDirectory = getcwd(nullptr, 0);
  machine::files::SetDriveRoot(startDirectory != nullptr ? startDirectory : ".");
  free(startDirectory);
  sdlhost::SdlHost host;
  machine::InstallHost(&host);
  const int status = machine::RunProgram(editor::StartEditor);
  machine::InstallHost(nullptr);
  return status;
}
