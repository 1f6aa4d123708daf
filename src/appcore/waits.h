#pragma once

// The timed waits of the task and the monitor, through the context's clock.

#include <cstdint>

namespace autostudy {

struct AppContext;

enum class TimeUnit { kMilliseconds = 0, kSeconds = 1, kMinutes = 2, kHours = 3 };

// Waits amount units through the context's clock, keeping the GUI thread's events running when
// called there; a unit outside the four counts as milliseconds. Returns true.
bool WaitPumping(AppContext& context, int64_t amount, TimeUnit unit);

// Lets the calling thread's pending window events run, when it has any.
void PumpPendingInput(AppContext& context);

}  // namespace autostudy
