#pragma once

#include <functional>

namespace autostudy {

// Starts routine on a new detached thread, at once; the program keeps no handle to it.
void StartWorkerThread(std::function<void()> routine);

}  // namespace autostudy
