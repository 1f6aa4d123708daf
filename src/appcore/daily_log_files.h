#pragma once

// The daily log files on disk: their names and lines, appending to them, removing the old ones.
// Paths are GBK texts with "/". These calls wait for the disk; only the log file's writer thread
// makes them.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace autostudy {

inline constexpr int kLogDaysKept = 14;

// directory + "/autostudy-YYYY-MM-DD.log" for dateTime's day (days since 30 December 1899, local
// time).
std::string DailyLogFile(const std::string& directory, double dateTime);

// The file's line for message (GBK): date, time and message in UTF-8, ending in "\n". A message's
// own line breaks stay, in the file's style.
std::string DailyLogLine(double dateTime, std::string_view message);

// Appends bytes to the file at path, creating its folder when missing; the system's reason when
// any of it fails. The file is made, or left, readable by its user alone.
platform::Status AppendToFile(const std::string& path, std::string_view bytes);

// Removes the files in directory named for a day before the last kLogDaysKept days up to
// dateTime's; other files stay. A missing folder has none; a folder that cannot be read ends the
// removal with its reason.
platform::Status RemoveOldDailyFiles(const std::string& directory, double dateTime);

}  // namespace autostudy
