/*
 * Turns the progress line's text into two numbers, or into nothing when either is not yet there.
 */
#include "automation/progress_line.h"

#include "weblib/regex_matcher.h"
#include "weblib/text.h"

namespace autostudy {
namespace {

// The percentage a sub-match holds, when it begins with a digit.
std::optional<int64_t> Percentage(const std::string& text) {
  const std::string trimmed = weblib::TrimText(text);
  // Rejects "--" here, so a template is never taken for a number.
  if (trimmed.empty() || trimmed[0] < '0' || trimmed[0] > '9') return std::nullopt;
  return weblib::IntegerValue(trimmed);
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
