#pragma once

#include <string>

namespace autostudy {

struct AppContext;

// Puts " [ HH:mm:ss ] " + message + "\r\n" on top of the log box. Callable from any thread;
// concurrent calls each add exactly one line. The line also goes to the kept log file.
void AddLogLine(AppContext& context, const std::string& message);

}  // namespace autostudy
