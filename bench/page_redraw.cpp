// RedrawImage in the page, built as the page is built, for
// bench/page_measure.py: the picture filled with every colour, then redrawn
// count times on the running work screen. Returns nanoseconds per redraw.
#include <emscripten.h>

#include "editor/editor.h"

extern "C" EMSCRIPTEN_KEEPALIVE double pixloom_bench_redraw(int count) {
  for (int index = 1; index <= editor::kCellCount; ++index)
    editor::IconImage[static_cast<size_t>(index)] = static_cast<int16_t>(index % 16);
  const double start = emscripten_get_now();
  for (int i = 0; i < count; ++i) editor::RedrawImage();
  return (emscripten_get_now() - start) * 1e6 / count;
}
