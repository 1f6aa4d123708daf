#pragma once

// The kit's events (addresses, responses, page loads, video play and pause) reach the program's
// handlers on one thread of the kit's own, in the order they happened. The handlers call back into
// the browser and wait for its answers; on the GUI thread that wait would hold up the window.

#include <functional>

namespace browserkit {

// Queues task for the event thread, which runs tasks one at a time in the order posted.
void PostToEventThread(std::function<void()> task);

}  // namespace browserkit
