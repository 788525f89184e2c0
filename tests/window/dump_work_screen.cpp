// Writes the work screen as the window should show it: the editor started on
// the headless host, its framebuffer in the 16 colours, with the arrow over it
// where the pointer is (or at the position given). Raw RGB, 640 x 480.
//
//   dump_work_screen OUT.rgb [POINTER_X POINTER_Y | hidden]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/sdl/arrow.h"
#include "machine/display.h"
#include "machine/mouse.h"
#include "machine/palette.h"
#include "tests/support/harness.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s OUT.rgb [POINTER_X POINTER_Y | hidden]\n", argv[0]);
    return 2;
  }
  pixtest::EditorRun run;
  if (run.Run() != headless::kScriptDry) {
    std::fprintf(stderr, "the editor ended before its first poll\n");
    return 1;
  }
  bool shown = machine::mouse::Shown();
  int px = machine::mouse::X();
  int py = machine::mouse::Y();
  if (argc == 3) shown = std::string(argv[2]) != "hidden";
  if (argc == 4) {
    px = std::atoi(argv[2]);
    py = std::atoi(argv[3]);
  }

  std::vector<unsigned char> rgb(static_cast<size_t>(machine::kScreenWidth * machine::kScreenHeight * 3));
  auto put = [&](int x, int y, const machine::Rgb& c) {
    const size_t i = static_cast<size_t>((y * machine::kScreenWidth + x) * 3);
    rgb[i] = c.r;
    rgb[i + 1] = c.g;
    rgb[i + 2] = c.b;
  };
  for (int y = 0; y < machine::kScreenHeight; ++y)
    for (int x = 0; x < machine::kScreenWidth; ++x)
      put(x, y, machine::kPalette[machine::display::PixelAt(x, y) & 15u]);
  if (shown) {
    for (int ay = 0; ay < sdlhost::kArrowHeight; ++ay) {
      for (int ax = 0; ax < sdlhost::kArrowWidth; ++ax) {
        const char cell = sdlhost::kArrow[static_cast<size_t>(ay)][static_cast<size_t>(ax)];
        const int x = px + ax, y = py + ay;
        if (cell == ' ' || x < 0 || y < 0 || x >= machine::kScreenWidth || y >= machine::kScreenHeight) continue;
        put(x, y, cell == 'X' ? machine::kPalette[0] : machine::kPalette[15]);
      }
    }
  }
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(rgb.data(), 1, rgb.size(), out) != rgb.size() || std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
