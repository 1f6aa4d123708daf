/*
 * Logs waits and pump calls under one mutex, which is released before the sleep so that other
 * threads are not held up.
 */
#include "fast_clock.h"

#include <algorithm>
#include <thread>

namespace autostudy::test {

void FastClock::Wait(std::chrono::milliseconds duration) {
  {
    std::lock_guard lock(mutex_);
    waits_.push_back(duration);
  }
  using std::chrono::microseconds;
  // A thousandth of a millisecond count is the same count of microseconds.
  microseconds scaled(duration.count());
  // 5 ms scales to 5 us and sleeps 100 us; 60 s scales to 60000 us and sleeps 20000 us.
  std::this_thread::sleep_for(std::clamp(scaled, microseconds(100), microseconds(20000)));
}

void FastClock::PumpPendingInput() {
  std::lock_guard lock(mutex_);
  ++pumpCount_;
}

std::vector<std::chrono::milliseconds> FastClock::Waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

int FastClock::PumpCount() const {
  std::lock_guard lock(mutex_);
  return pumpCount_;
}

}  // namespace autostudy::test
