#pragma once

// A re-entrant lock: the thread that holds it may take it again, and each successful Enter or
// TryEnter needs one Leave.

#include <mutex>

namespace weblib {

class Lock {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  // Takes the lock only when that needs no waiting.
  bool TryEnter() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace weblib
