#pragma once

// Regular-expression matching through the platform's regular-expression object: one Match
// compiles a pattern and runs it over a subject; the readers then look at the matches of that
// latest Match. Match and group numbers are 1-based; out of range gives the empty text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regexp.h"

namespace weblib {

struct MatchOptions {
  bool caseSensitive = false;
  bool multiline = true;
  bool global = true;
  bool quoteMarker = false;  // every "#引号" in the pattern stands for a double quote
};

class RegexMatcher {
 public:
  RegexMatcher() = default;
  RegexMatcher(const RegexMatcher&) = delete;
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // Compiles pattern and runs it over subject. False when the pattern is invalid.
  bool Match(std::string_view pattern, std::string_view subject, MatchOptions options = {});

  std::string GetPattern() const;
  // The subject of the latest Match with its matches replaced ($1, $&, $$ ... allowed).
  std::string ReplaceAll(std::string_view replacement) const;
  int64_t MatchCount() const;
  std::string MatchText(int64_t n) const;
  std::string SubmatchText(int64_t n, int64_t k) const;
  // Number of groups of the first match.
  int64_t SubmatchCount() const;

 private:
  const platform::RegExpMatch* MatchAt(int64_t n) const;

  std::optional<platform::RegExp> expression_;
  std::optional<std::vector<platform::RegExpMatch>> matches_;
  std::string subject_;
};

}  // namespace weblib
