// LOAD of arbitrary file contents: a file that holds a picture replaces it
// exactly, anything else leaves the picture as it was; never a crash.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/editor.h"
#include "icon_format/icon_format.h"
#include "host/headless/headless_host.h"
#include "machine/display.h"
#include "machine/files.h"
#include "machine/run.h"

namespace {

headless::HeadlessHost host;
std::string drive;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (drive.empty()) {
    char pattern[] = "/tmp/pixloom-load-fuzz-XXXXXX";
    drive = mkdtemp(pattern);
  }
  const std::string path = drive + "/PIC";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(fd);

  static const machine::InstalledHost installed(&host);  // for the whole process
  machine::ResetMachine();
  editor::ResetEditorState();
  machine::files::SetDriveRoot(drive);
  for (int index = 1; index <= editor::kCellCount; ++index) editor::IconImage[static_cast<size_t>(index)] = 7;
  host.script.clear();
  host.Type("pic\r");
  const int status = machine::RunProgram([] {
    machine::SetScreenMode(12);
    machine::ResetTextWindow();
    editor::LoadIcon();
  });
  if (status != 0) std::abort();  // LOAD returns, whatever the file holds

  const bool picture = iconfile::FirstBadOffset(data, size) < 0;
  for (int index = 1; index <= editor::kCellCount; ++index) {
    const int expected = picture ? iconfile::ColourOfByte(data[index - 1]) : 7;
    if (editor::IconImage[static_cast<size_t>(index)] != expected) std::abort();
  }
  return 0;
}
