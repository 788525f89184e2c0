// The pacing rules alone: when a frame waiting to be shown is shown, and how
// long a poll may wait for input before a frame held back falls due.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include "machine/frame_pacing.h"

namespace {

using machine::FramePacer;
using machine::kWaitForever;
using std::chrono::microseconds;
using std::chrono::milliseconds;

const FramePacer::TimePoint kStart = FramePacer::TimePoint{} + std::chrono::hours(1);

struct PollCase {
  const char* name;
  bool motion, action;  // what came since the frame shown at kStart
  microseconds after;   // since kStart
  int timeoutMs;        // asked of the poll
  bool presentNow;
  int waitMs;
};

void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class BeforePolling : public ::testing::TestWithParam<PollCase> {};

TEST_P(BeforePolling, ShowsOrHoldsBackTheFrame) {
  const PollCase& c = GetParam();
  FramePacer pacer;
  pacer.Presented(kStart);
  if (c.motion) pacer.MotionCame();
  if (c.action) pacer.ActionCame();
  const FramePacer::BeforePoll before = pacer.BeforePolling(kStart + c.after, c.timeoutMs);
  EXPECT_EQ(before.presentNow, c.presentNow);
  EXPECT_EQ(before.waitMs, c.waitMs);
}

INSTANTIATE_TEST_SUITE_P(
    FramePacing, BeforePolling,
    ::testing::Values(
        // The program's own drawing is shown before any wait.
        PollCase{"DrawingBeforeAWait", false, false, milliseconds(5), kWaitForever, true, kWaitForever},
        // A stream of motion is held back to its frame; the wait ends then.
        PollCase{"MotionHeldToItsFrame", true, false, milliseconds(5), kWaitForever, false, 11},
        PollCase{"MotionWithAShorterWait", true, false, milliseconds(5), 3, false, 3},
        PollCase{"MotionPartOfAMillisecond", true, false, microseconds(5500), 100, false, 11},
        PollCase{"MotionWhenTheFrameIsDue", true, false, milliseconds(16), kWaitForever, true, kWaitForever},
        // A press or a key among the motion is shown at once.
        PollCase{"ActionAmongMotion", true, true, milliseconds(5), kWaitForever, true, kWaitForever},
        // A look in the middle of work shows only a frame that is due.
        PollCase{"LookBeforeTheFrame", false, false, milliseconds(5), 0, false, 0},
        PollCase{"LookWhenTheFrameIsDue", false, false, milliseconds(16), 0, true, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FramePacing, APresentForgetsWhatCameBeforeIt) {
  FramePacer pacer;
  pacer.MotionCame();
  pacer.Presented(kStart);
  EXPECT_TRUE(pacer.BeforePolling(kStart + milliseconds(5), kWaitForever).presentNow);
}

// Between drawing operations a frame is shown once one is due, but not
// within the poll gap of a poll: the polls of a stream show it.
TEST(FramePacing, BetweenOperationsAFrameWaitsForTheIntervalAndThePollGap) {
  FramePacer pacer;
  pacer.Presented(kStart);
  pacer.Polled(kStart + milliseconds(15));
  EXPECT_FALSE(pacer.DueBetweenOperations(kStart + milliseconds(10)));
  EXPECT_FALSE(pacer.DueBetweenOperations(kStart + milliseconds(16)));
  EXPECT_TRUE(pacer.DueBetweenOperations(kStart + milliseconds(17)));
  EXPECT_TRUE(pacer.FrameDue(kStart + milliseconds(16)));
  EXPECT_FALSE(pacer.FrameDue(kStart + microseconds(15999)));
}

}  // namespace
