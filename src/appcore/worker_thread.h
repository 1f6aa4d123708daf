#pragma once

#include <functional>

namespace autostudy {

// Starts routine on a new detached thread, at once; the program keeps no handle to it. False
// when the system cannot create a thread: the routine then never runs.
bool StartWorkerThread(std::function<void()> routine);

}  // namespace autostudy
