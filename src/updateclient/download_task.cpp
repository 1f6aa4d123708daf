#include "updateclient/download_task.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/download_transfer.h"
#include "weblib/file_downloader.h"

namespace updateclient {

const std::chrono::milliseconds kDownloadTaskLimit =
    platform::kTransferLimit + std::chrono::seconds(30);

int32_t StartDownloadTask(DownloadTasks& tasks, std::string_view address, std::string_view savePath,
                          int32_t taskId, std::shared_ptr<const platform::TransferError>* error) {
  // Held across the thread's start and the append, so the task can never look for its record
  // before it is there.
  tasks.lock.Enter();
  if (taskId != 0 && std::any_of(tasks.list.begin(), tasks.list.end(),
                                 [taskId](const auto& task) { return task->taskId == taskId; })) {
    tasks.lock.Leave();
    return -1;
  }
  auto task = std::make_shared<DownloadTask>();
  task->taskId = taskId;
  task->completionEvent = std::make_shared<platform::Event>();
  task->savePath = std::string(savePath);
  task->workerThread = StartThreadWithArguments(&RunDownloadTask, tasks, address, savePath, taskId,
                                                task->completionEvent);
  // A record without a thread would never leave the list, and its waiter never wake.
  const bool started = task->workerThread.joinable();
  if (started && error) *error = task->error;
  if (started) tasks.list.push_back(std::move(task));
  tasks.lock.Leave();
  return started ? 1 : 0;
}

std::thread StartThreadWithArguments(DownloadRoutine routine, DownloadTasks& tasks,
                                     std::string_view address, std::string_view savePath,
                                     int32_t taskId,
                                     std::shared_ptr<platform::Event> completionEvent) {
  if (!routine) return {};
  try {
    // std::thread copies its arguments in the starting thread, before the new one runs.
    return std::thread(routine, std::ref(tasks), std::string(address), std::string(savePath),
                       taskId, std::move(completionEvent));
  } catch (const std::system_error&) {
    return {};
  }
}

void RunDownloadTask(DownloadTasks& tasks, std::string address, std::string savePath,
                     int32_t taskId, std::shared_ptr<platform::Event> completionEvent) {
  platform::TransferError error{platform::TransferFailure::kNetwork, "the download did not start"};
  {
    weblib::FileDownloader downloader;
    // A downloader that did not start will never set the event.
    if (downloader.Start(address, savePath, completionEvent.get())) {
      if (completionEvent->WaitFor(kDownloadTaskLimit)) {
        error = downloader.Error();
      } else {
        error = {platform::TransferFailure::kTooSlow, "still running after the task's limit"};
      }
    }
    downloader.Stop();
  }  // Gone before the record leaves the list: a waiter may end the process right after.

  std::thread ownThread;
  tasks.lock.Enter();
  // The own record, whatever its id: ids of 0 are shared.
  for (const auto& task : tasks.list) {
    if (task->completionEvent == completionEvent) *task->error = error;
  }
  auto found = std::find_if(tasks.list.begin(), tasks.list.end(),
                            [taskId](const auto& task) { return task->taskId == taskId; });
  if (found != tasks.list.end()) {
    ownThread = std::move((*found)->workerThread);
    tasks.list.erase(found);
  }
  tasks.lock.Leave();
  if (ownThread.joinable()) ownThread.detach();
}

bool WaitForDownloadTasks(DownloadTasks& tasks, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    tasks.lock.Enter();
    const bool empty = tasks.list.empty();
    tasks.lock.Leave();
    if (empty) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace updateclient
