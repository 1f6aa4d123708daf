#pragma once

// Follows the activity log box from outside: given its whole text now and then, tells which
// lines are new. The box grows on top (newest line first), and the study task sometimes
// replaces all of it; either way the new lines come back oldest first, as a reader wants them.

#include <string>
#include <vector>

namespace autostudy::driver {

class LogFollower {
 public:
  // The lines that appeared since the previous call, oldest first, without their "\r\n". When
  // the text no longer ends with what was seen before, it was replaced: all of it is new.
  std::vector<std::string> NewLines(const std::string& logText);

 private:
  std::string seen_;
};

}  // namespace autostudy::driver
