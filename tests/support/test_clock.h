// The machine's clock for the life of one object: it stands still except
// where the test moves it, or where a wait of the machine's own (a slice of
// a wait on a device) lets its time go by at once instead of waiting.
#pragma once

#include <chrono>

#include "machine/clock.h"

namespace pixtest {

class TestClock {
 public:
  TestClock();
  ~TestClock();
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  static machine::clock::Clock::time_point Now();
  static void Advance(std::chrono::milliseconds by);
};

}  // namespace pixtest
