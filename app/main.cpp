// Pixloom: the editor in a desktop window.
#include "app/command_line.h"
#include "app/editor_run.h"
#include "app/standard_streams.h"
#include "host/sdl/sdl_host.h"

int main(int argc, char** argv) {
  app::OpenClosedStandardStreams();
  const app::StartRequest request = app::ReadCommandLine(argc, argv);
  if (!request.run) return request.status;
  // Built only once a run is certain, so --help creates no host; it must outlive RunEditorOn,
  // which takes it by reference.
  sdlhost::SdlHost host;
  return app::RunEditorOn(host, request);
}
