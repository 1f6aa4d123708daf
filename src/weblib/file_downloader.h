#pragma once

// Fetches one address into one file on a thread of its own and sets a done event when the
// worker has finished by itself. The response status is not examined: any body is written.
// A body of 0 bytes creates no file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/download_transfer.h"

namespace platform {
class Event;
}

namespace weblib {

class FileDownloader {
 public:
  FileDownloader() = default;
  // A worker still running is stopped first.
  ~FileDownloader();
  FileDownloader(const FileDownloader&) = delete;
  FileDownloader& operator=(const FileDownloader&) = delete;

  // Starts the worker for url (GBK) into path (GBK); doneEvent, when given, must outlive the
  // worker and is set when it ends by itself. False, with nothing started, when url or path is
  // empty, a worker is already registered, or no thread can be made.
  bool Start(std::string_view url, std::string_view path, platform::Event* doneEvent = nullptr);

  // Ends a running worker: it stops at its next step without setting the done event. A worker
  // that has not ended within 2000 ms is left to end by itself; it closes its file then. Does
  // nothing when no worker is registered.
  void Stop();

  // Why the last worker's file is not complete; kind kNone when it is, or while the worker
  // runs. Read it once the done event is set.
  platform::TransferError Error() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace weblib
