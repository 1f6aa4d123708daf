#include "appcore/daily_log_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

std::string Day(double dateTime) {
  return FormatDateTime(dateTime, "yyyy-MM-dd", "", true, 0);
}

// The system's words for error, which follow the locale's language and come in UTF-8.
platform::Status Failure(const std::error_code& error) {
  return platform::Status::Failure(platform::Utf8ToGbk(error.message()));
}

platform::Status Failure(int errorNumber) {
  return Failure(std::error_code(errorNumber, std::generic_category()));
}

// The log holds every page address the tool saw: its files are the user's alone.
int OpenForAppend(const std::filesystem::path& file) {
  return open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

// Writes all of bytes; each turn writes some or ends.
platform::Status WriteAll(int descriptor, std::string_view bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0) return Failure(errno);
    if (count == 0) return platform::Status::Failure("写入了 0 字节");
    written += static_cast<size_t>(count);
  }
  return platform::Succeeded();
}

}  // namespace

std::string DailyLogFile(const std::string& directory, double dateTime) {
  return directory + "/" + std::string(kPrefix) + Day(dateTime) + std::string(kSuffix);
}

std::string DailyLogLine(double dateTime, std::string_view message) {
  return platform::GbkToUtf8(Day(dateTime) + " " +
                             FormatDateTime(dateTime, "", "HH:mm:ss", true, 0) + " " +
                             weblib::ReplaceAll(std::string(message), "\r\n", "\n") + "\n");
}

platform::Status AppendToFile(const std::string& path, std::string_view bytes) {
  const std::filesystem::path file = platform::NativePath(path);
  int descriptor = OpenForAppend(file);
  if (descriptor < 0 && errno == ENOENT) {
    if (!EnsureDirectory(DirectoryPartOf(path, false))) return Failure(errno);
    descriptor = OpenForAppend(file);
  }
  if (descriptor < 0) return Failure(errno);
  // A file an earlier version made readable by everyone is closed to them now.
  MakeFilePrivate(descriptor);
  const platform::Status written = WriteAll(descriptor, bytes);
  // A network disk may tell of a failed write only when the file is closed.
  if (close(descriptor) != 0 && written) return Failure(errno);
  return written;
}

platform::Status RemoveOldDailyFiles(const std::string& directory, double dateTime) {
  const std::string oldestKept = Day(dateTime - (kLogDaysKept - 1));
  std::error_code error;
  std::filesystem::directory_iterator entry(platform::NativePath(directory), error);
  // A folder not made yet holds nothing old.
  if (error == std::errc::no_such_file_or_directory) return platform::Succeeded();
  // Every step may read the folder again; the first read that fails ends the walk.
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
    const std::string day =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (day.size() != oldestKept.size() || day >= oldestKept) continue;
    // A file that cannot be removed stays until the next day's try.
    std::error_code notRemoved;
    std::filesystem::remove(entry->path(), notRemoved);
  }
  if (error) return Failure(error);
  return platform::Succeeded();
}

}  // namespace autostudy
