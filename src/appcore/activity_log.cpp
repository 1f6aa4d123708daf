/*
 * Stamps a message with one clock reading for both the window's log box and the kept file; the
 * file's failure reports return here as ordinary log lines.
 */
#include "appcore/activity_log.h"

#include "appcore/app_context.h"
#include "appcore/date_time.h"

namespace autostudy {

void AddLogLine(AppContext& context, const std::string& message) {
  const double now = CurrentDateTime();
  const std::string time = FormatDateTime(now, "", "hh:mm:ss", true, 0);
  context.window.PrependLogText(" [ " + time + " ] " + message + "\r\n");
  context.logFile.Append(now, message);
}

void KeepLogFiles(AppContext& context, std::string directory) {
  context.logFile.Open(std::move(directory),
                       [&context](const std::string& line) { AddLogLine(context, line); });
}

}  // namespace autostudy
