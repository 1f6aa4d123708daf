#pragma once

#include <chrono>

namespace autostudy {

// Every wait of the program goes through a clock, so tests can run the task and the monitor in
// accelerated time.
class Clock {
 public:
  virtual ~Clock() = default;
  // Waits for the given time; on the GUI thread the window's events keep running meanwhile.
  virtual void Wait(std::chrono::milliseconds duration) = 0;
  // Lets the calling thread's pending window events run when it is the GUI thread and has
  // input waiting; otherwise returns at once.
  virtual void PumpPendingInput() = 0;
};

}  // namespace autostudy
