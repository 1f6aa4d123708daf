#pragma once

// The kept copy of the activity log: every line, in UTF-8 with its date, appended to a daily file
// "autostudy-YYYY-MM-DD.log" in the data folder's logs/; files older than kLogDaysKept days go.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "appcore/daily_log_files.h"

namespace autostudy {

class LogFile {
 public:
  // From now on lines go to files in directory (GBK), which is created when missing; lines added
  // before (the first thousand) wait in memory and are written here.
  void Open(std::string directory);

  // Appends message (GBK) with the date and time of dateTime (days since 30 December 1899, local
  // time). A file that cannot be written loses nothing in the window, only its own copy.
  void Append(double dateTime, std::string_view message);

  // The file that holds the lines of dateTime's day (GBK path); empty before Open.
  std::string FileFor(double dateTime) const;

 private:
  struct HeldLine {
    double dateTime;
    std::string message;
  };

  void Write(double dateTime, std::string_view message);

  mutable std::mutex mutex_;
  std::string directory_;
  std::vector<HeldLine> held_;
  std::string prunedFor_;
};

}  // namespace autostudy
