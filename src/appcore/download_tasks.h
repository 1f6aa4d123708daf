#pragma once

// The records of the main program's background downloads; the update client starts and ends
// them, the process context owns the list.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "weblib/lock.h"

namespace autostudy {

struct DownloadTask {
  int32_t taskId = 0;                                // the caller's id; 0 when it gave none
  std::shared_ptr<platform::Event> completionEvent;  // set by the downloader when it has ended
  std::string savePath;
  std::thread workerThread;
};

// The process-wide task list, in start order; every read or change holds lock.
struct DownloadTasks {
  std::vector<std::shared_ptr<DownloadTask>> list;
  weblib::Lock lock;
};

}  // namespace autostudy
