// Scaling the frame into a window's pixels, against the floor of a plain
// fill of the same target pixels: the whole screen at scale 2 (what the
// window's start and every resize draw) in 32 and 16 bits, and one grid
// cell (what a click draws).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/common/scale.h"
#include "machine/display.h"

namespace {

using machine::Box;
using machine::kScreenHeight;
using machine::kScreenWidth;

constexpr int kScale = 2;
constexpr int kWidth = kScreenWidth * kScale;
constexpr int kHeight = kScreenHeight * kScale;

struct Window {
  std::vector<uint8_t> memory;
  hostcommon::Target target;
  explicit Window(int bytesPerPixel) : memory(static_cast<size_t>(kWidth * kHeight * bytesPerPixel)) {
    target.pixels = memory.data();
    target.width = kWidth;
    target.height = kHeight;
    target.pitch = kWidth * bytesPerPixel;
    target.bytesPerPixel = bytesPerPixel;
    for (uint32_t i = 0; i < 16; ++i) target.palette[i] = 0x00111111u * i;
  }
};

std::vector<uint8_t> Frame() {
  std::vector<uint8_t> frame(static_cast<size_t>(kScreenWidth * kScreenHeight));
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i / 11) % 16);
  return frame;
}

void ScaleBox(benchmark::State& state, int bytesPerPixel, Box box) {
  Window window(bytesPerPixel);
  const std::vector<uint8_t> frame = Frame();
  const hostcommon::Geometry g{kScale, 0, 0};
  for (auto _ : state) {
    hostcommon::Scale(frame.data(), {&box, 1}, window.target, g);
    benchmark::DoNotOptimize(window.memory.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1) * kScale * kScale *
                          bytesPerPixel);
}

// The floor: the same target pixels filled with one value, row by row (a
// value of four equal bytes, which the compiler makes a memset).
void FillBox(benchmark::State& state, int bytesPerPixel, Box box) {
  Window window(bytesPerPixel);
  const int x0 = box.x0 * kScale, x1 = (box.x1 + 1) * kScale;
  for (auto _ : state) {
    for (int y = box.y0 * kScale; y < (box.y1 + 1) * kScale; ++y) {
      uint8_t* row = window.memory.data() + y * window.target.pitch;
      if (bytesPerPixel == 4) {
        auto* p = reinterpret_cast<uint32_t*>(row);
        std::fill(p + x0, p + x1, 0x77777777u);
      } else {
        auto* p = reinterpret_cast<uint16_t*>(row);
        std::fill(p + x0, p + x1, uint16_t{0x7777});
      }
    }
    benchmark::DoNotOptimize(window.memory.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1) * kScale * kScale *
                          bytesPerPixel);
}

constexpr Box kWhole{0, 0, kScreenWidth - 1, kScreenHeight - 1};
constexpr Box kCell{151, 48, 160, 57};

BENCHMARK_CAPTURE(ScaleBox, whole_32bit, 4, kWhole);
BENCHMARK_CAPTURE(FillBox, whole_32bit_floor, 4, kWhole);
BENCHMARK_CAPTURE(ScaleBox, whole_16bit, 2, kWhole);
BENCHMARK_CAPTURE(FillBox, whole_16bit_floor, 2, kWhole);
BENCHMARK_CAPTURE(ScaleBox, cell_32bit, 4, kCell);
BENCHMARK_CAPTURE(FillBox, cell_32bit_floor, 4, kCell);

}  // namespace

BENCHMARK_MAIN();
