#pragma once

// The study task: walks the captured courses one after the other, keeps each video page open
// until the playback monitor reports it finished, then answers and submits the course's
// practice with the answers the site delivered to the practice page.

#include <cstdint>

namespace autostudy {

struct AppContext;

// The body of the task's worker thread. Ends when every course is done or a stop was requested,
// leaving the flags clear, the status "已停止" and the start button enabled.
void RunStudyTask(AppContext& context);

// Waits amount units (0 milliseconds, 1 seconds, 2 minutes, 3 hours; others count as
// milliseconds) through the context's clock; returns true.
bool WaitPumping(AppContext& context, int64_t amount, int unit);

// Lets the calling thread's pending window events run, when it has any.
void PumpPendingInput(AppContext& context);

}  // namespace autostudy
