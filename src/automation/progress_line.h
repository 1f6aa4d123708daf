#pragma once

// The video page's progress line: two percentages, each after a full-width colon, the target
// first and the reached value second.

#include <cstdint>
#include <optional>
#include <string>

namespace autostudy {

struct ProgressReading {
  int64_t target = 0;
  int64_t reached = 0;

  // A page still at 0, 1 or 2 percent never counts, even against a target as low.
  bool ReachesTarget() const { return reached > 2 && reached >= target; }
};

// Nullopt unless the text before each of the two percent signs holds a number: a line that still
// shows its template ("--%") until the page's data arrives says nothing yet.
std::optional<ProgressReading> ReadProgressLine(const std::string& text);

}  // namespace autostudy
