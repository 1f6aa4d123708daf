#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "appcore/clock.h"

namespace autostudy::test {

// A clock for tests: a wait takes a thousandth of its time, at least a tiny sleep so that threads
// interleave and at most a few milliseconds so that long waits stay short. Remembers what was
// asked of it.
class FastClock final : public Clock {
 public:
  void Wait(std::chrono::milliseconds duration) override;
  void PumpPendingInput() override;

  // The durations of all waits so far, in the order asked.
  std::vector<std::chrono::milliseconds> Waits() const;
  int PumpCount() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> waits_;
  int pumpCount_ = 0;
};

}  // namespace autostudy::test
