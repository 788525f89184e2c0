// When changed pixels are shown: at most once a frame interval, and never in
// the middle of a stream of polls; a button change or a keystroke at once.
// Pure decisions over times handed in; the presenter acts on them.
#pragma once

#include <chrono>

#include "machine/clock.h"
#include "machine/host.h"

namespace machine {

class FramePacer {
 public:
  using TimePoint = clock::Clock::time_point;
  static constexpr auto kFrame = std::chrono::milliseconds(kFrameMs);
  // Polls closer together than this are a stream of input, shown at the
  // polls; the drawing between two of them (the pointer hidden over a cell
  // being painted) is no place for a frame.
  static constexpr auto kPollGap = std::chrono::milliseconds(2);

  // A frame was shown.
  void Presented(TimePoint now);
  // Input was polled for, or a poll was answered from input already taken.
  void Polled(TimePoint now) { lastPoll_ = now; }
  // What the host's input brought since the last present: pointer motion
  // makes a stream shown once a frame; a button change or a keystroke is
  // shown at the next poll.
  void MotionCame() { motion_ = true; }
  void ActionCame() { action_ = true; }

  // A frame interval has passed since the last present.
  bool FrameDue(TimePoint now) const { return now - lastPresent_ >= kFrame; }
  // Between display operations, something waiting to be shown is shown now.
  bool DueBetweenOperations(TimePoint now) const { return FrameDue(now) && now - lastPoll_ >= kPollGap; }

  // Before the host is polled for input with something waiting to be
  // shown: whether to show it first, and how long the poll may wait
  // (timeoutMs as asked, or less when a frame held back falls due sooner).
  // A look without waiting (timeoutMs 0, in the middle of work) shows only
  // a frame that is due.
  struct BeforePoll {
    bool presentNow = false;
    int waitMs = 0;
  };
  BeforePoll BeforePolling(TimePoint now, int timeoutMs) const;

 private:
  TimePoint lastPresent_{};
  TimePoint lastPoll_{};
  bool motion_ = false;
  bool action_ = false;
};

}  // namespace machine
