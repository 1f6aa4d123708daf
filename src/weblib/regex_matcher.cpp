/*
 * Runs one pattern over one subject and keeps the expression object, its own copy of the subject
 * and the matches for the readers called afterwards. Each Match drops the previous results first,
 * so after an invalid pattern the counts are 0 and the match texts empty. MatchAt turns the
 * 1-based match numbers into elements and gives null outside the range.
 */
#include "weblib/regex_matcher.h"

#include "weblib/text.h"

namespace weblib {

bool RegexMatcher::Match(std::string_view pattern, std::string_view subject, MatchOptions options) {
  expression_.reset();
  matches_.reset();
  platform::RegExp& expression = expression_.emplace();
  expression.SetIgnoreCase(!options.caseSensitive);
  expression.SetMultiline(options.multiline);
  expression.SetGlobal(options.global);
  // The weblib:: is needed because the member ReplaceAll hides the free function of that name.
  expression.SetPattern(options.quoteMarker ? weblib::ReplaceAll(pattern, kQuoteMarker, "\"")
                                            : std::string(pattern));
  subject_ = subject;
  matches_ = expression.Execute(subject_);
  return matches_.has_value();
}

std::string RegexMatcher::GetPattern() const {
  return expression_ ? expression_->Pattern() : std::string();
}

std::string RegexMatcher::ReplaceAll(std::string_view replacement) const {
  if (!expression_) return {};
  return expression_->Replace(subject_, replacement).value_or(std::string());
}

int64_t RegexMatcher::MatchCount() const {
  return matches_ ? static_cast<int64_t>(matches_->size()) : 0;
}

std::string RegexMatcher::MatchText(int64_t n) const {
  const platform::RegExpMatch* match = MatchAt(n);
  return match ? match->value : std::string();
}

std::string RegexMatcher::SubmatchText(int64_t n, int64_t k) const {
  const platform::RegExpMatch* match = MatchAt(n);
  if (!match || k < 1 || k > static_cast<int64_t>(match->subMatches.size())) return {};
  return match->subMatches[k - 1];
}

// A pattern with groups still gives 0 when nothing matched, since the count is read from the first
// match.
int64_t RegexMatcher::SubmatchCount() const {
  const platform::RegExpMatch* first = MatchAt(1);
  return first ? static_cast<int64_t>(first->subMatches.size()) : 0;
}

const platform::RegExpMatch* RegexMatcher::MatchAt(int64_t n) const {
  if (!matches_ || n < 1 || n > static_cast<int64_t>(matches_->size())) return nullptr;
  return &(*matches_)[n - 1];
}

}  // namespace weblib
