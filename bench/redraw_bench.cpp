// Redrawing the whole picture through the display calls, against the
// machine's floor: a plain fill of the same 141,400 pixels.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#include "editor/editor.h"
#include "host/headless/headless_host.h"
#include "machine/display.h"
#include "machine/run.h"

namespace {

headless::HeadlessHost host;

void EnterGraphics() {
  static const machine::InstalledHost installed(&host);  // for the whole process
  machine::ResetMachine();
  editor::ResetEditorState();
  machine::SetScreenMode(12);
  machine::ResetTextWindow();
  for (int index = 1; index <= editor::kCellCount; ++index) {
    editor::IconImage[static_cast<size_t>(index)] = static_cast<int16_t>(index % 16);
  }
}

void BM_RedrawImage(benchmark::State& state) {
  EnterGraphics();
  for (auto _ : state) {
    editor::RedrawImage();
    benchmark::DoNotOptimize(machine::display::Framebuffer());
  }
  // A fixed figure, 12 * 1400 = 16,800 for each redraw, not counted while running.
  state.counters["display_calls"] = 12 * editor::kCellCount;
  state.SetItemsProcessed(state.iterations() * editor::kCellCount);
}
BENCHMARK(BM_RedrawImage);

// The same redraw onto a screen just shown, as after a LOAD: the changed
// boxes start from none, as they do at most once a frame.
void BM_RedrawImageAfterAPresent(benchmark::State& state) {
  EnterGraphics();
  for (auto _ : state) {
    machine::display::ClearChanged();
    editor::RedrawImage();
    benchmark::DoNotOptimize(machine::display::Changed().data());
  }
  state.SetItemsProcessed(state.iterations() * editor::kCellCount);
}
BENCHMARK(BM_RedrawImageAfterAPresent);

// The floor: the same cells and preview pixels filled directly.
void BM_PlainFillFloor(benchmark::State& state) {
  // Static, which keeps the 307,200 bytes off the stack.
  static std::array<uint8_t, 640 * 480> pixels{};
  for (auto _ : state) {
    for (int index = 1; index <= editor::kCellCount; ++index) {
      // Undoes the row-by-row numbering: index 41 is row 2, column 1.
      const int row = (index - 1) / 40 + 1, column = (index - 1) % 40 + 1;
      const auto colour = static_cast<uint8_t>(index % 16);
      for (int i = 0; i < 10; ++i) {
        // Cells are 10 pixels wide on an 11-pixel pitch; row 1, column 1 starts at x 151, y 48.
        std::memset(&pixels[static_cast<size_t>((37 + 11 * row + i) * 640 + 140 + 11 * column)], colour, 10);
      }
      // One preview pixel for each cell, so a cell costs 101 pixels and the picture 141,400.
      pixels[static_cast<size_t>((row + 300) * 640 + column + 20)] = colour;
    }
    benchmark::DoNotOptimize(pixels.data());
    // Makes the compiler treat the pixels as read, so it cannot drop the fills.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * editor::kCellCount);
}
BENCHMARK(BM_PlainFillFloor);

}  // namespace

BENCHMARK_MAIN();
