/*
 * Detaches the new thread and turns a failed start into false; exceptions thrown inside routine
 * are not caught here.
 */
#include "appcore/worker_thread.h"

#include <system_error>
#include <thread>

namespace autostudy {

bool StartWorkerThread(std::function<void()> routine) {
  try {
    std::thread(std::move(routine)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace autostudy
