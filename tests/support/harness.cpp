/*
 * Gives a test a freshly reset machine and editor, a captured console and a temporary drive, and
 * undoes this when the EditorRun goes. That state belongs to the machine and not to the object, so
 * runs must follow one another and not overlap. The screen helpers read the same shared
 * framebuffer, so they show what was drawn last.
 */
#include "tests/support/harness.h"

#include <png.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine/console.h"
#include "machine/display.h"
#include "machine/files.h"
#include "machine/mouse.h"
#include "machine/palette.h"
#include "machine/run.h"

namespace pixtest {

EditorRun::EditorRun() {
  machine::ResetMachine();
  editor::ResetEditorState();
  // The console keeps writing to these two members, so the object must stay where it is until the
  // destructor resets the console.
  machine::console::CaptureOutput(&out, &err);
  machine::console::OverrideRedirection(0, 0);
  char pattern[] = "/tmp/pixloom-test-XXXXXX";
  drive = mkdtemp(pattern);
  machine::files::SetDriveRoot(drive);
  machine::mouse::SetCloseClick(editor::kQuitItemX, editor::kQuitItemY);
}

// The body runs before the members are destroyed, so the host is still installed and the captured
// strings still exist during both resets.
EditorRun::~EditorRun() {
  machine::ResetMachine();
  machine::console::Reset();
  // Taking an error code keeps remove_all from reporting a failure by an exception, which must not
  // leave a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(drive, ignored);
}

int EditorRun::Run(const std::function<void()>& program) { return machine::RunProgram(program); }

void EditorRun::EnterGraphics() {
  machine::SetScreenMode(12);
  machine::ResetTextWindow();
}

std::vector<uint8_t> Screen() {
  const uint8_t* fb = machine::display::Framebuffer();
  return std::vector<uint8_t>(fb, fb + machine::kScreenWidth * machine::kScreenHeight);
}

::testing::AssertionResult ScreenMatches(const std::vector<uint8_t>& expected, const std::string& name) {
  const std::vector<uint8_t> actual = Screen();
  long differing = 0;
  int firstX = -1, firstY = -1;
  // The loop is bounded by the screen's size, so expected must hold as many pixels. Index 1283 is
  // column 1283 % 640 = 3 of row 1283 / 640 = 2.
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      if (differing++ == 0) {
        firstX = static_cast<int>(i % machine::kScreenWidth);
        firstY = static_cast<int>(i / machine::kScreenWidth);
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  const std::string base = std::filesystem::current_path().string() + "/" + name;
  WritePng(base + "-ACTUAL.png", actual, machine::kScreenWidth, machine::kScreenHeight);
  WritePng(base + "-EXPECTED.png", expected, machine::kScreenWidth, machine::kScreenHeight);
  return ::testing::AssertionFailure() << differing << " pixels differ, the first at (" << firstX << ", " << firstY
                                       << "): " << int(actual[static_cast<size_t>(firstY * 640 + firstX)])
                                       << " instead of " << int(expected[static_cast<size_t>(firstY * 640 + firstX)])
                                       << "; see " << base << "-ACTUAL.png and -EXPECTED.png";
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height) {
  std::vector<uint8_t> colours;
  // Flattens the palette to three bytes a colour, as libpng wants its colour map; 16 colours make
  // 48 bytes, and 48 / 3 gives the entry count below.
  for (const machine::Rgb& c : machine::kPalette) colours.insert(colours.end(), {c.r, c.g, c.b});
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(colours.size() / 3);
  const bool written = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), width, colours.data()) != 0;
  png_image_free(&image);
  return written;
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

}  // namespace pixtest
