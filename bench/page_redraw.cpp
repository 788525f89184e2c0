// RedrawImage in the page, built as the page is built, for
// bench/page_measure.py: the picture filled with every colour, then redrawn
// count times on the running work screen. Returns nanoseconds per redraw.
//
// With presenting 0 the frames that fall due meanwhile are handed to a host
// that only takes note of them, as the native benchmark's headless host
// does, so that both figures are the redraw's own; with presenting 1 the
// page's host shows them on the canvas as it does for a user.
#include <emscripten.h>

#include <optional>
#include <string>

#include "editor/editor.h"
#include "machine/display.h"
#include "machine/host.h"
#include "machine/presenter.h"

namespace {

// The page's host in all but presenting.
class NotingHost : public machine::Host {
 public:
  explicit NotingHost(machine::Host* page) : page_(page) {}
  bool PointerAvailable() override { return page_->PointerAvailable(); }
  bool OpenWindow() override { return page_->OpenWindow(); }
  void CloseWindow() override { page_->CloseWindow(); }
  void Present(const uint8_t*, std::span<const machine::Box>, const machine::PointerSprite&) override {}
  void PollInput(std::vector<machine::InputEvent>& out, int timeoutMs, const machine::WakeOn& wake) override {
    page_->PollInput(out, timeoutMs, wake);
  }
  void Beep() override { page_->Beep(); }
  std::string DisplayName() const override { return page_->DisplayName(); }
  void Pause(int ms) override { page_->Pause(ms); }

 private:
  machine::Host* page_;
};

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE double pixloom_bench_redraw(int count, int presenting) {
  for (int index = 1; index <= editor::kCellCount; ++index)
    editor::IconImage[static_cast<size_t>(index)] = static_cast<int16_t>(index % 16);
  machine::Host* page = machine::CurrentHost();
  NotingHost noting(page);
  double ns = 0;
  {
    std::optional<machine::InstalledHost> installed;
    if (presenting == 0) installed.emplace(&noting);
    const double start = emscripten_get_now();
    for (int i = 0; i < count; ++i) editor::RedrawImage();
    ns = (emscripten_get_now() - start) * 1e6 / count;
  }
  if (presenting == 0) {
    // What was drawn and only noted is shown on the canvas after all.
    machine::display::ClearChanged();
    editor::RedrawImage();
    machine::presenter::Flush();
  }
  return ns;
}
