#pragma once

// The demo driver's command line: which site and update service the main program talks to, and
// what the driver does once start-up has finished.

#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace autostudy::driver {

struct DriverOptions {
  // Overrides of the build settings; empty keeps the build's value.
  std::string siteAddress;
  std::string updateServiceBase;
  std::optional<std::string> caPem;  // the contents of --ca-file
  // Where to send the browser once start-up has finished; empty: stay on the start page.
  std::string navigateAddress;
  bool start = false;
  // Click "中止任务" when a log line holding this text appears, then navigate and start again
  // once the task has ended. UTF-8; empty for none.
  std::string stopAfterLog;
  // Sign in again as a user would (open the --navigate address once more) when a log line
  // holding this text appears. UTF-8; empty for none.
  std::string signInAfterLog;
  int signInDelaySeconds = 0;  // how long after that line the user signs in
  int timeoutSeconds = 0;  // 0: no time-out
  // Solve the site's security check (click its slider) this long after it first showed, as a
  // person at the window would; 0: nobody solves it.
  int solvePersonCheckAfterSeconds = 0;
};

struct ParsedDriverCommandLine {
  std::optional<DriverOptions> options;  // empty when the command line is not valid
  std::string error;                     // why not
  bool helpRequested = false;
};

// The usage text (UTF-8).
std::string DriverUsage();

// Reads the arguments after the program name. Texts stay as given (UTF-8).
ParsedDriverCommandLine ParseDriverCommandLine(const std::vector<std::string>& args);

// The build's settings with the command line's overrides (addresses turned into the program's
// GBK texts; the CA file stays a file-system path).
Settings DriverSettings(const DriverOptions& options, Settings buildSettings);

}  // namespace autostudy::driver
