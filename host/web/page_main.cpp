// Pixloom on a web page: the editor on the canvas host, drive C: in the
// browser's storage (set up by the page before this runs). After a run the
// page shows its text screen until "Start again".
#include <emscripten.h>

#include <array>
#include <cstdint>

#include "editor/editor.h"
#include "host/web/web_host.h"
#include "icon_format/icon_format.h"
#include "machine/files.h"
#include "machine/mouse.h"
#include "machine/run.h"

// The page's side, in library_pixloom.js: reads drive C: as stored now.
extern "C" void pixloom_drive_refresh();

// The picture as SAVE would write it, for the page to ask before it is left
// with a picture no file holds; null while it is the empty picture a start
// gives, which leaving loses nothing of. The bytes last until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* pixloom_picture_file() {
  static std::array<uint8_t, editor::kCellCount> bytes;
  bool empty = true;
  for (size_t p = 1; p < editor::IconImage.size(); ++p) {
    empty = empty && editor::IconImage[p] == 0;
    bytes[p - 1] = iconfile::ByteOfColour(editor::IconImage[p]);
  }
  return empty ? nullptr : bytes.data();
}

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
