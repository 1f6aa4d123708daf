#include "appcore/worker_thread.h"

#include <thread>

namespace autostudy {

void StartWorkerThread(std::function<void()> routine) {
  std::thread(std::move(routine)).detach();
}

}  // namespace autostudy
