#include "machine/presenter.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "machine/clock.h"
#include "machine/display.h"
#include "machine/frame_pacing.h"
#include "machine/mouse.h"

namespace machine::presenter {
namespace {

// Reading the clock costs more than a drawing operation (in the page, a
// call out to the browser, as dear as drawing a few cells): between
// operations it is looked at every so many, that number set by how fast the
// operations come: it doubles while a read finds less than kReadGapLow gone
// since the one before, and falls back to the fewest at once when a read
// finds more than kReadGapHigh, so that once the operations grow dear a frame
// is late by one run of them at most.
constexpr int kFewestTicksPerRead = 32;
constexpr int kMostTicksPerRead = 1024;
constexpr auto kReadGapLow = std::chrono::microseconds(250);
constexpr auto kReadGapHigh = std::chrono::microseconds(1000);

FramePacer pacer;
int ticksSinceClock = 0;
int ticksPerRead = kFewestTicksPerRead;
clock::Clock::time_point lastRead{};
bool pointerChanged = false;

}  // namespace

void Flush() {
  Host* host = CurrentHost();
  if (host == nullptr || display::Mode() != 12) return;
  if (!display::AnyChanged() && !pointerChanged) return;
  const std::span<const Box> changed = display::Changed();
  pointerChanged = false;
  pacer.Presented(clock::Now());
  host->Present(display::Framebuffer(), changed, PointerSprite{mouse::Shown(), mouse::X(), mouse::Y()});
  display::ClearChanged();
}

bool Pending() { return pointerChanged || display::AnyChanged(); }

namespace {

// The page's program is unwound around its waits; between drawing operations
// it never waits, and the page's build is told so by this name
// (host/web/asyncify-never.txt), so that the drawing runs without the
// unwinding's bookkeeping. Kept out of line, so that the name exists and the
// operations' own check stays small.
[[gnu::noinline]] void LookAtTheClock() {
  ticksSinceClock = 0;
  const auto now = clock::Now();
  const auto gap = now - lastRead;
  lastRead = now;
  if (gap < kReadGapLow) {
    ticksPerRead = std::min(ticksPerRead * 2, kMostTicksPerRead);
  } else if (gap > kReadGapHigh) {
    ticksPerRead = kFewestTicksPerRead;
  }
  if (pacer.DueBetweenOperations(now)) Flush();
}

}  // namespace

void Tick() {
  if (!Pending()) return;
  if (++ticksSinceClock < ticksPerRead) return;
  LookAtTheClock();
}

void Polled() {
  const auto now = clock::Now();
  pacer.Polled(now);
  if (Pending() && pacer.FrameDue(now)) Flush();
}

void FlushIfDue(clock::Clock::time_point now) {
  if (Pending() && pacer.FrameDue(now)) Flush();
}

void PointerChanged() { pointerChanged = true; }

void Acted() { pacer.ActionCame(); }

void MotionCame() { pacer.MotionCame(); }

int BeforePolling(int timeoutMs) {
  if (!Pending() || display::Mode() != 12) return timeoutMs;
  const FramePacer::BeforePoll before = pacer.BeforePolling(clock::Now(), timeoutMs);
  if (before.presentNow) Flush();
  return before.waitMs;
}

void AfterPolling(bool withInput) {
  if (withInput) {
    pacer.Polled(clock::Now());
  } else {
    Polled();  // the frame waited for is due now
  }
}

void Pause(int ms) {
  const int hostMs = clock::HostWaitMs(ms);
  if (Host* host = CurrentHost()) {
    host->Pause(hostMs);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(hostMs));
  }
  clock::Passed(ms);
}

void Reset() {
  pacer = FramePacer{};
  ticksSinceClock = 0;
  ticksPerRead = kFewestTicksPerRead;
  lastRead = {};
  pointerChanged = false;
  ResetInput();
}

}  // namespace machine::presenter
