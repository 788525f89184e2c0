// Runs the editor, or any part of it, in-process on the headless host, with
// the console captured and drive C: in a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "host/headless/headless_host.h"

namespace pixtest {

class EditorRun {
 public:
  EditorRun();
  ~EditorRun();
  EditorRun(const EditorRun&) = delete;
  EditorRun& operator=(const EditorRun&) = delete;

  // Runs a program to its end and returns the exit status (kScriptDry when
  // the scripted input ran out).
  int Run(const std::function<void()>& program = editor::StartEditor);

  // Sets the graphics mode, as start-up does, for tests of single procedures.
  void EnterGraphics();

  headless::HeadlessHost host;
  const machine::InstalledHost installed{&host};  // for the run's life
  std::string out;                                // what went to standard output
  std::string err;                                // what went to standard error
  std::string drive;                              // host directory of drive C:
};

// The framebuffer as it is now.
std::vector<uint8_t> Screen();

// Compares the framebuffer with an expected one; on a mismatch writes both as
// PNG into the build tree (name-ACTUAL.png, name-EXPECTED.png) and says where.
::testing::AssertionResult ScreenMatches(const std::vector<uint8_t>& expected, const std::string& name);

// Writes 640 x 480 colour indices as a PNG in the 16 colours.
bool WritePng(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height);

// Reads and writes whole host files.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace pixtest
