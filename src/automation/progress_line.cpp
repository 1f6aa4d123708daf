#include "automation/progress_line.h"

#include "weblib/regex_matcher.h"
#include "weblib/text.h"

namespace autostudy {

std::optional<ProgressReading> ReadProgressLine(const std::string& text) {
  weblib::RegexMatcher matcher;
  matcher.Match("：(.*?)%", text, {.multiline = false, .quoteMarker = true});
  if (matcher.MatchCount() < 2) return std::nullopt;
  return ProgressReading{weblib::IntegerValue(matcher.SubmatchText(1, 1)),
                         weblib::IntegerValue(matcher.SubmatchText(2, 1))};
}

}  // namespace autostudy
