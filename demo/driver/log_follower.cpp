/*
 * Treats whatever stands in front of the previous snapshot as new, and splits it into lines.
 */
#include "demo/driver/log_follower.h"

#include <algorithm>

namespace autostudy::driver {

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::vector<std::string> LogFollower::NewLines(const std::string& logText) {
  // An empty seen_ ends any text, so the first call returns everything. After "A\r\n", the text
  // "B\r\nA\r\n" has 6 - 3 = 3 new bytes, the line "B".
  const bool grewOnTop = EndsWith(logText, seen_);
  std::string fresh = logText.substr(0, grewOnTop ? logText.size() - seen_.size() : logText.size());
  seen_ = logText;

  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < fresh.size()) {
    size_t end = fresh.find("\r\n", begin);
    if (end == std::string::npos) end = fresh.size();
    lines.push_back(fresh.substr(begin, end - begin));
    begin = end + 2;
  }
  std::reverse(lines.begin(), lines.end());
  return lines;
}

}  // namespace autostudy::driver
