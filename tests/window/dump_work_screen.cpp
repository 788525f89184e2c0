// Writes the work screen as the window should show it: the editor started on
// the headless host, its framebuffer in the 16 colours, with the arrow over it
// where the pointer is (or at the position given). Raw RGB, 640 x 480.
// With --arrow, prints the arrow as the hosts draw it instead: one line a
// row, X black, . white, blank where the screen shows through.
//
//   dump_work_screen OUT.rgb [POINTER_X POINTER_Y | hidden]
//   dump_work_screen --arrow
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/arrow.h"
#include "machine/display.h"
#include "machine/mouse.h"
#include "machine/palette.h"
#include "tests/support/harness.h"

namespace {

int PrintArrow() {
  namespace arrow = machine::arrow;
  std::vector<std::string> rows(arrow::kHeight, std::string(arrow::kWidth, ' '));
  arrow::ForEachPixel(0, 0, arrow::kWidth, arrow::kHeight, [&](int x, int y, uint8_t colour) {
    rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = colour == arrow::kOutline ? 'X' : '.';
  });
  for (const std::string& row : rows) std::printf("%s\n", row.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--arrow") return PrintArrow();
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
    for (int x = 0; x < machine::kScreenWidth; ++x) put(x, y, machine::kPalette[machine::display::PixelAt(x, y) & 15u]);
  if (shown) {
    machine::arrow::ForEachPixel(px, py, machine::kScreenWidth, machine::kScreenHeight,
                                 [&](int x, int y, uint8_t colour) { put(x, y, machine::kPalette[colour]); });
  }
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(rgb.data(), 1, rgb.size(), out) != rgb.size() || std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
