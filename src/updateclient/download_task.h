#pragma once

// Background downloads of the main program: each task fetches one file on a thread of its own
// and takes its record off the task list when the transfer has ended.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "appcore/download_tasks.h"
#include "platform/event.h"

namespace updateclient {

// How long a task may run at most: the transfer's own limit and a margin for stopping it.
extern const std::chrono::milliseconds kDownloadTaskLimit;

using autostudy::DownloadTask;
using autostudy::DownloadTasks;

using DownloadRoutine = void (*)(DownloadTasks& tasks, std::string address, std::string savePath,
                                 int32_t taskId, std::shared_ptr<platform::Event> completionEvent);

// Starts a task that downloads address into savePath (GBK texts). 1 when started; -1, with
// nothing started, when a non-zero taskId is still on the list; 0 when no thread can be made.
// error, when given, receives the task's account of why its file is incomplete, filled in
// before the task leaves the list.
int32_t StartDownloadTask(DownloadTasks& tasks, std::string_view address, std::string_view savePath,
                          int32_t taskId = 0,
                          std::shared_ptr<const platform::TransferError>* error = nullptr);

// Runs routine on a new thread with copies of the arguments, made before this returns, so the
// caller's values may go away at once. A thread that is not joinable when routine is null or no
// thread can be made.
std::thread StartThreadWithArguments(DownloadRoutine routine, DownloadTasks& tasks,
                                     std::string_view address, std::string_view savePath,
                                     int32_t taskId,
                                     std::shared_ptr<platform::Event> completionEvent);

// A task thread's body: downloads, waits for the transfer to end (at most kDownloadTaskLimit,
// then it is stopped), notes the downloader's error in its own record, then removes the first
// record with its task id from the list.
void RunDownloadTask(DownloadTasks& tasks, std::string address, std::string savePath,
                     int32_t taskId, std::shared_ptr<platform::Event> completionEvent);

// Waits until the task list is empty, that is until every started transfer has ended, or limit
// has passed; true when the list is empty.
bool WaitForDownloadTasks(DownloadTasks& tasks, std::chrono::milliseconds limit);

}  // namespace updateclient
