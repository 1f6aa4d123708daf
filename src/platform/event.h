#pragma once

// An auto-reset event (stand-in for a Win32 event created auto-reset, not signalled): Set lets
// exactly one wait through, the current waiter's or the next one's, and the wake consumes it.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class Event {
 public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  // Waits without time limit until the event is set.
  void Wait();
  // Waits at most timeout; true when the event was set (and is reset again), false on time-out.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool signalled_ = false;
};

}  // namespace platform
