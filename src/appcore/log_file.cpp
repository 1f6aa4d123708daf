#include "appcore/log_file.h"

#include "appcore/daily_log_files.h"
#include "appcore/file_io.h"

namespace autostudy {
namespace {

// Before Open only the start-up lines arrive; a log that is never opened (no data folder, as in
// tools that run the core alone) must not grow without end.
constexpr size_t kHeldLinesLimit = 1000;

}  // namespace

void LogFile::Open(std::string directory) {
  std::lock_guard lock(mutex_);
  directory_ = std::move(directory);
  EnsureDirectory(directory_);
  for (const HeldLine& line : held_) Write(line.dateTime, line.message);
  held_.clear();
}

void LogFile::Append(double dateTime, std::string_view message) {
  std::lock_guard lock(mutex_);
  if (directory_.empty()) {
    if (held_.size() < kHeldLinesLimit) held_.push_back({dateTime, std::string(message)});
    return;
  }
  Write(dateTime, message);
}

std::string LogFile::FileFor(double dateTime) const {
  std::lock_guard lock(mutex_);
  if (directory_.empty()) return {};
  return DailyLogFile(directory_, dateTime);
}

// Each day's first line prunes the files of the days no longer kept.
void LogFile::Write(double dateTime, std::string_view message) {
  const std::string file = DailyLogFile(directory_, dateTime);
  if (file != prunedFor_) {
    prunedFor_ = file;
    RemoveOldDailyFiles(directory_, dateTime);
  }
  AppendToFile(file, DailyLogLine(dateTime, message));
}

}  // namespace autostudy
