#include "appcore/activity_log.h"

#include "appcore/app_context.h"
#include "appcore/date_time.h"

namespace autostudy {

namespace {

// Texts from pages end up in messages: a line break or another control character in one would
// forge a line of its own, time stamp and all. GBK's bytes lie above them and stay as they are.
std::string WithoutControlCharacters(std::string message) {
  for (char& byte : message) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20 || code == 0x7F) byte = ' ';
  }
  return message;
}

}  // namespace

void AddLogLine(AppContext& context, const std::string& message) {
  const std::string line = WithoutControlCharacters(message);
  const double now = CurrentDateTime();
  const std::string time = FormatDateTime(now, "", "hh:mm:ss", true, 0);
  context.window.PrependLogText(" [ " + time + " ] " + line + "\r\n");
  context.logFile.Append(now, line);
}

void KeepLogFiles(AppContext& context, std::string directory) {
  context.logFile.Open(std::move(directory),
                       [&context](const std::string& line) { AddLogLine(context, line); });
}

}  // namespace autostudy
