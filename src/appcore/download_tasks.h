#pragma once

// The records of the main program's background downloads; the update client starts and ends
// them, the process context owns the list.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/download_transfer.h"
#include "platform/event.h"
#include "weblib/lock.h"

namespace autostudy {

struct DownloadTask {
  int32_t taskId = 0;                                // the caller's id; 0 when it gave none
  std::shared_ptr<platform::Event> completionEvent;  // set by the downloader when it has ended
  std::string savePath;
  std::thread workerThread;
  // Why the file is not complete, written by the task as it ends (kind kNone when it is).
  std::shared_ptr<platform::TransferError> error = std::make_shared<platform::TransferError>();
};

// The process-wide task list, in start order; every read or change holds lock.
struct DownloadTasks {
  std::vector<std::shared_ptr<DownloadTask>> list;
  weblib::Lock lock;
};

}  // namespace autostudy
