#include "appcore/log_file.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

#include "appcore/file_io.h"

namespace autostudy {

struct LogQueue {
  struct Line {
    double dateTime;
    std::string message;
  };

  std::mutex lock;
  // Lines were queued or the log file is going.
  std::condition_variable wake;
  // The writer finished a batch or ended.
  std::condition_variable settled;
  std::vector<Line> lines;
  std::string directory;
  // Lines dropped or not written since the file last said how many.
  size_t lost = 0;
  // A failure was reported and no write has worked since.
  bool failing = false;
  bool writing = false;
  bool stopping = false;
  bool ended = false;

  // Held while the report runs, so that the log file can take the report away at its end.
  std::mutex reportLock;
  LogFile::FailureReport report;
};

namespace {

// How long the end of a log file waits for a writer held up by the disk.
constexpr std::chrono::seconds kStopWait{2};

void Report(LogQueue& queue, const std::string& line) {
  std::lock_guard lock(queue.reportLock);
  if (queue.report) queue.report(line);
}

std::string WriteFailure(const std::string& file, const std::string& reason) {
  return "日志文件无法写入 " + file + ": " + reason;
}

std::string LostLinesNote(size_t count) {
  return "日志文件写入中断," + std::to_string(count) + " 行未保存";
}

struct Written {
  // Lines that did not reach the disk, those of an unwritten note included; not 0 only when a
  // write failed.
  size_t lost = 0;
  // The report of what went wrong, when something did.
  std::string failure;
};

// Appends lines to their days' files, led by a note of the lines lost before; stops at the first
// write that fails. The old days' files go before a day's first write, so that a writer left
// behind at the end makes no disk call after its last write.
Written WriteLines(const std::string& directory, size_t lostBefore,
                   const std::vector<LogQueue::Line>& lines, std::string& prunedFor) {
  Written result{lostBefore, {}};
  for (size_t next = 0; next < lines.size();) {
    const std::string file = DailyLogFile(directory, lines[next].dateTime);
    if (file != prunedFor) {
      prunedFor = file;
      // Made the user's alone, or closed to others when an earlier version left it open.
      EnsurePrivateDirectory(directory);
      const platform::Status pruned = RemoveOldDailyFiles(directory, lines[next].dateTime);
      if (!pruned) {
        result.failure =
            "日志文件夹无法读取 " + directory + ": " + pruned.Reason() + ",旧日志未清理";
      }
    }
    std::string text =
        result.lost > 0 ? DailyLogLine(lines[next].dateTime, LostLinesNote(result.lost)) : "";
    size_t end = next;
    for (; end < lines.size() && DailyLogFile(directory, lines[end].dateTime) == file; ++end) {
      text += DailyLogLine(lines[end].dateTime, lines[end].message);
    }
    const platform::Status appended = AppendToFile(file, text);
    if (!appended) {
      return {result.lost + lines.size() - next, WriteFailure(file, appended.Reason())};
    }
    result.lost = 0;
    next = end;
  }
  return result;
}

// The writer thread: writes the queued lines in batches, in order, until the log file is going
// and nothing is left.
void WriteQueuedLines(const std::shared_ptr<LogQueue> queue) {
  std::string prunedFor;
  std::unique_lock lock(queue->lock);
  for (;;) {
    queue->wake.wait(lock, [&] { return queue->stopping || !queue->lines.empty(); });
    if (queue->lines.empty()) break;
    std::vector<LogQueue::Line> batch;
    batch.swap(queue->lines);
    const size_t lostBefore = queue->lost;
    const std::string directory = queue->directory;
    queue->writing = true;
    lock.unlock();
    const Written written = WriteLines(directory, lostBefore, batch, prunedFor);
    lock.lock();
    queue->lost = queue->lost - lostBefore + written.lost;
    const bool report = !written.failure.empty() && !queue->failing;
    queue->failing = written.lost > 0;
    if (report) {
      // The report adds a line to this queue itself: the lock must be free.
      lock.unlock();
      Report(*queue, written.failure);
      lock.lock();
    }
    queue->writing = false;
    queue->settled.notify_all();
  }
  queue->ended = true;
  queue->settled.notify_all();
}

}  // namespace

LogFile::LogFile() : queue_(std::make_shared<LogQueue>()) {}

LogFile::~LogFile() {
  if (!writer_.joinable()) return;
  bool ended = false;
  {
    std::unique_lock lock(queue_->lock);
    queue_->stopping = true;
    queue_->wake.notify_one();
    ended = queue_->settled.wait_for(lock, kStopWait, [&] { return queue_->ended; });
  }
  {
    std::lock_guard lock(queue_->reportLock);
    queue_->report = nullptr;
  }
  if (ended) {
    writer_.join();
  } else {
    writer_.detach();
  }
}

void LogFile::Open(std::string directory, FailureReport reportFailure) {
  {
    std::lock_guard lock(queue_->reportLock);
    queue_->report = std::move(reportFailure);
  }
  std::string failure;
  {
    std::lock_guard lock(queue_->lock);
    queue_->directory = std::move(directory);
    if (!writer_.joinable()) {
      try {
        writer_ = std::thread(WriteQueuedLines, queue_);
      } catch (const std::system_error&) {
        queue_->failing = true;
        failure = WriteFailure(queue_->directory, "无法启动写入线程");
      }
    }
    queue_->wake.notify_one();
  }
  if (!failure.empty()) Report(*queue_, failure);
}

void LogFile::Append(double dateTime, std::string_view message) {
  std::string failure;
  {
    std::lock_guard lock(queue_->lock);
    if (queue_->lines.size() < kLogLinesWaitingLimit) {
      queue_->lines.push_back({dateTime, std::string(message)});
      queue_->wake.notify_one();
    } else {
      ++queue_->lost;
      // Before Open the lines only wait for the folder; after it a full queue means the disk
      // does not answer.
      if (!queue_->directory.empty() && !queue_->failing) {
        queue_->failing = true;
        failure = WriteFailure(DailyLogFile(queue_->directory, dateTime),
                               "磁盘无响应,已有 " + std::to_string(kLogLinesWaitingLimit) +
                                   " 行等待写入,新的行暂不保存");
      }
    }
  }
  if (!failure.empty()) Report(*queue_, failure);
}

std::string LogFile::FileFor(double dateTime) const {
  std::lock_guard lock(queue_->lock);
  if (queue_->directory.empty()) return {};
  return DailyLogFile(queue_->directory, dateTime);
}

bool LogFile::Flush(std::chrono::milliseconds limit) {
  std::unique_lock lock(queue_->lock);
  return queue_->settled.wait_for(lock, limit,
                                  [&] { return queue_->lines.empty() && !queue_->writing; });
}

}  // namespace autostudy
