#pragma once

// The kept copy of the activity log: every line, in UTF-8 with its date, appended to a daily file
// "autostudy-YYYY-MM-DD.log" in the data folder's logs/; files older than kLogDaysKept days go.
// A writer thread of the log file's own does the writing: no caller waits for the disk, and a
// disk that fails or hangs costs the file's copy, never the program.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "appcore/daily_log_files.h"

namespace autostudy {

// Lines waiting for Open or for the disk. Beyond this many the newest are dropped; their count
// goes into the file once writing works again.
inline constexpr size_t kLogLinesWaitingLimit = 1000;

struct LogQueue;

class LogFile {
 public:
  // Takes a program text (GBK) that says why the file is not being written, from any thread;
  // once, until writing works again.
  using FailureReport = std::function<void(const std::string& line)>;

  LogFile();
  // Writes the queued lines, waiting for the disk a few seconds at most: a writer still stuck
  // then is left to finish on its own, without reporting.
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // From now on lines go to files in directory (GBK), which is created when missing; lines added
  // before (the first kLogLinesWaitingLimit) wait in memory and are written there.
  void Open(std::string directory, FailureReport reportFailure);

  // Queues message (GBK) with the date and time of dateTime (days since 30 December 1899, local
  // time) and returns at once.
  void Append(double dateTime, std::string_view message);

  // The file that holds the lines of dateTime's day (GBK path); empty before Open.
  std::string FileFor(double dateTime) const;

  // Waits at most limit until every line appended so far is written or given up; false when the
  // writer is still busy then.
  bool Flush(std::chrono::milliseconds limit);

 private:
  // Shared with the writer thread, which may outlive this object when the disk hangs.
  std::shared_ptr<LogQueue> queue_;
  std::thread writer_;
};

}  // namespace autostudy
