#pragma once

// The log box read back as messages without their time stamps.

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "appcore/main_window_model.h"
#include "weblib/text.h"

namespace autostudy::test {

// Newest first, as the box shows them. Lines added by AddLogLine carry " [ HH:mm:ss ] " and sit
// on top; text that replaced the whole log sits below them without stamps and is kept line by
// line as it is.
inline std::vector<std::string> LogMessages(const MainWindowModel& window) {
  static const std::regex stamped(R"( \[ \d\d:\d\d:\d\d \] (.*))");
  std::vector<std::string> messages;
  bool inReplacement = false;
  for (const std::string& line : weblib::SplitText(window.LogText(), "\r\n")) {
    std::smatch match;
    if (!inReplacement && std::regex_match(line, match, stamped)) {
      messages.push_back(match[1]);
    } else {
      inReplacement = true;
      messages.push_back(line);
    }
  }
  return messages;
}

// Oldest first: the order in which they were written.
inline std::vector<std::string> LogMessagesInOrder(const MainWindowModel& window) {
  std::vector<std::string> messages = LogMessages(window);
  std::reverse(messages.begin(), messages.end());
  return messages;
}

}  // namespace autostudy::test
