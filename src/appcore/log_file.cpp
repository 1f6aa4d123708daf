#include "appcore/log_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "appcore/date_time.h"
#include "appcore/file_io.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "weblib/text.h"

namespace autostudy {
namespace {

constexpr std::string_view kPrefix = "autostudy-";
constexpr std::string_view kSuffix = ".log";
// Before Open only the start-up lines arrive; a log that is never opened (no data folder, as in
// tools that run the core alone) must not grow without end.
constexpr size_t kHeldLinesLimit = 1000;

std::string Day(double dateTime) {
  return FormatDateTime(dateTime, "yyyy-MM-dd", "", true, 0);
}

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
  return directory_ + "/" + std::string(kPrefix) + Day(dateTime) + std::string(kSuffix);
}

void LogFile::Write(double dateTime, std::string_view message) {
  RemoveOldFiles(dateTime);
  const std::string path =
      directory_ + "/" + std::string(kPrefix) + Day(dateTime) + std::string(kSuffix);
  // A message's own line breaks stay, in the file's style.
  const std::string line =
      platform::GbkToUtf8(Day(dateTime) + " " + FormatDateTime(dateTime, "", "HH:mm:ss", true, 0) +
                          " " + weblib::ReplaceAll(std::string(message), "\r\n", "\n") + "\n");
  if (std::FILE* file = std::fopen(platform::NativePath(path).c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
}

// Once a day: files named for a day before the last kLogDaysKept days go. Other files stay.
void LogFile::RemoveOldFiles(double dateTime) {
  const std::string today = Day(dateTime);
  if (today == prunedOnDay_) return;
  prunedOnDay_ = today;
  const std::string oldestKept = Day(dateTime - (kLogDaysKept - 1));
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(platform::NativePath(directory_), error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
    const std::string day =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (day.size() == oldestKept.size() && day < oldestKept) {
      std::filesystem::remove(entry.path(), error);
    }
  }
}

}  // namespace autostudy
