// One SAVE and one LOAD of the same name on the headless host, in the drive
// folder named on the command line, for a whole-process count of the calls
// they make on the icon file (bench/file_calls.sh runs it under strace).
//   file_calls DRIVE
#include <cstdio>
#include <string>

#include "file_command.h"
#include "editor/editor.h"
#include "host/headless/headless_host.h"
#include "machine/display.h"
#include "machine/files.h"
#include "machine/run.h"

namespace {

headless::HeadlessHost host;

// Runs one command with "pic" typed at its prompt; false when it failed.
bool RunCommand(void (*command)()) { return bench::RunFileCommand(host, command) == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: file_calls DRIVE\n");
    return 2;
  }
  const machine::InstalledHost installed(&host);
  machine::ResetMachine();
  editor::ResetEditorState();
  machine::files::SetDriveRoot(argv[1]);
  for (int n = 1; n <= editor::kCellCount; ++n) {
    editor::IconImage[static_cast<size_t>(n)] = static_cast<int16_t>(n % 16);
  }
  const auto saved = editor::IconImage;
  if (!RunCommand(editor::SaveIcon)) return 1;
  editor::IconImage = {};
  if (!RunCommand(editor::LoadIcon) || editor::IconImage != saved) {
    std::fprintf(stderr, "file_calls: the picture did not come back\n");
    return 1;
  }
  return 0;
}
