#include "tests/support/harness.h"

#include <stdlib.h>
#include <zlib.h>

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
  machine::InstallHost(&host);
  machine::ResetMachine();
  editor::ResetEditorState();
  machine::console::CaptureOutput(&out, &err);
  machine::console::OverrideRedirection(0, 0);
  char pattern[] = "/tmp/pixloom-test-XXXXXX";
  drive = mkdtemp(pattern);
  machine::files::SetDriveRoot(drive);
  machine::mouse::SetCloseClick(editor::kQuitItemX, editor::kQuitItemY);
}

EditorRun::~EditorRun() {
  machine::ResetMachine();
  machine::console::Reset();
  machine::InstallHost(nullptr);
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
  return ::testing::AssertionFailure() << differing << " pixels differ, the first at (" << firstX << ", "
                                       << firstY << "): " << int(actual[static_cast<size_t>(firstY * 640 + firstX)])
                                       << " instead of " << int(expected[static_cast<size_t>(firstY * 640 + firstX)])
                                       << "; see " << base << "-ACTUAL.png and -EXPECTED.png";
}

namespace {

void Chunk(std::string& png, const char* type, const std::string& data) {
  auto be32 = [&png](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
  };
  be32(static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

bool WritePng(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height) {
  std::string header;
  for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) {
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xFF);
  }
  header += std::string("\x08\x03\x00\x00\x00", 5);  // 8-bit palette
  std::string palette;
  for (const machine::Rgb& c : machine::kPalette) palette += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(&pixels[static_cast<size_t>(y * width)]), static_cast<size_t>(width));
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(packedSize);
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "PLTE", palette);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  std::ofstream file(path, std::ios::binary);
  file << png;
  return static_cast<bool>(file);
}

std::string ReadFile(const std::string& path) {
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
