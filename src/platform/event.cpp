/*
 * A flag under the mutex carries the signal, so Sets before a wait collapse into one.
 */
#include "platform/event.h"

namespace platform {

void Event::Set() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  condition_.notify_one();
}

void Event::Wait() {
  std::unique_lock lock(mutex_);
  condition_.wait(lock, [this] { return signalled_; });
  signalled_ = false;
}

bool Event::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // A flag set right at the deadline still counts.
  if (!condition_.wait_for(lock, timeout, [this] { return signalled_; })) return false;
  signalled_ = false;
  return true;
}

}  // namespace platform
