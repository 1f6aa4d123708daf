#pragma once

#include <string>

namespace autostudy {

struct AppContext;

// Puts " [ HH:mm:ss ] " + message + "\r\n" on top of the log box, each control character of
// the message (CR, LF, the other C0 codes, DEL) replaced by a space. Callable from any thread;
// concurrent calls each add exactly one line. The line also goes to the kept log file.
void AddLogLine(AppContext& context, const std::string& message);

// From now on the lines are also kept in daily files in directory (GBK). When the files cannot be
// written, the log says why in one line, until writing works again.
void KeepLogFiles(AppContext& context, std::string directory);

}  // namespace autostudy
