/*
 * Turns an amount and unit into milliseconds for the context's clock, which does the waiting.
 */
#include "appcore/waits.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "appcore/app_context.h"

namespace autostudy {

bool WaitPumping(AppContext& context, int64_t amount, TimeUnit unit) {
  static constexpr int64_t kUnitMilliseconds[] = {1, 1000, 60000, 3600000};
  const int index = static_cast<int>(unit);
  const int64_t factor = index >= 1 && index <= 3 ? kUnitMilliseconds[index] : 1;
  int64_t milliseconds = 0;
  // Factor is positive, so an overflow has amount's sign: a huge wait is capped at the longest
  // one, a hugely negative one becomes zero. Two minutes give 2 * 60000 = 120000.
  if (__builtin_mul_overflow(amount, factor, &milliseconds)) {
    milliseconds = amount < 0 ? 0 : std::numeric_limits<int64_t>::max();
  }
  // A due time in the past ends the wait at once.
  context.clock->Wait(std::chrono::milliseconds(std::max<int64_t>(milliseconds, 0)));
  return true;
}

void PumpPendingInput(AppContext& context) {
  context.clock->PumpPendingInput();
}

}  // namespace autostudy
