/*
 * Holds the time in one file-level variable, which the machine's clock reads through Now and moves
 * on through Pass. The constructor sets it afresh for each TestClock.
 */
#include "tests/support/test_clock.h"

namespace pixtest {
namespace {

machine::clock::Clock::time_point now{};

void Pass(int ms) { now += std::chrono::milliseconds(ms); }

}  // namespace

TestClock::TestClock() {
  now = machine::clock::Clock::time_point{} + std::chrono::hours(1);
  machine::clock::Use(Now, Pass);
}

TestClock::~TestClock() { machine::clock::Use(nullptr); }

machine::clock::Clock::time_point TestClock::Now() { return now; }

void TestClock::Advance(std::chrono::milliseconds by) { now += by; }

}  // namespace pixtest
