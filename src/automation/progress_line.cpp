#include "automation/progress_line.h"

#include "weblib/regex_matcher.h"
#include "weblib/text.h"

namespace autostudy {
namespace {

// The figure a sub-match holds: its first number, with a sign directly before it, integer part
// only. Sites word the line freely ("观看进度达到90%"), so the number need not lead.
std::optional<int64_t> Percentage(const std::string& text) {
  weblib::RegexMatcher number;
  if (!number.Match("[+-]?[0-9]+", text, {.caseSensitive = true, .global = false}) ||
      number.MatchCount() == 0)
    return std::nullopt;
  return weblib::IntegerValue(number.MatchText(1));
}

}  // namespace

std::optional<ProgressReading> ReadProgressLine(const std::string& text) {
  weblib::RegexMatcher matcher;
  // The lazy group stops at the nearest percent sign: "A：80% B：35%" gives target 80, reached 35.
  matcher.Match("：(.*?)%", text, {.multiline = false, .quoteMarker = true});
  if (matcher.MatchCount() < 2) return std::nullopt;
  const auto target = Percentage(matcher.SubmatchText(1, 1));
  const auto reached = Percentage(matcher.SubmatchText(2, 1));
  if (!target || !reached) return std::nullopt;
  return ProgressReading{*target, *reached};
}

}  // namespace autostudy
