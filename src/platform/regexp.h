#pragma once

// Stands in for the platform's regular-expression object ("VBScript.RegExp") over PCRE2 in
// UTF mode, with ECMAScript pattern syntax and matching rules as far as PCRE2 offers them
// (\d, \w, \s and \b are ASCII, as in ECMAScript). Pattern, subject and results are the
// program's GBK texts; they are matched as Unicode text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct RegExpMatch {
  std::string value;
  // One text per capturing group; a group that took no part in the match is empty.
  std::vector<std::string> subMatches;

  friend bool operator==(const RegExpMatch&, const RegExpMatch&) = default;
};

class RegExp {
 public:
  const std::string& Pattern() const { return pattern_; }
  void SetPattern(std::string_view pattern) { pattern_ = pattern; }
  bool IgnoreCase() const { return ignoreCase_; }
  void SetIgnoreCase(bool ignoreCase) { ignoreCase_ = ignoreCase; }
  bool Multiline() const { return multiline_; }
  void SetMultiline(bool multiline) { multiline_ = multiline; }
  bool Global() const { return global_; }
  void SetGlobal(bool global) { global_ = global; }

  // All non-overlapping matches when Global is set, else the first; an empty match moves the
  // search on by one character. Nullopt when the pattern is invalid or matching fails.
  std::optional<std::vector<RegExpMatch>> Execute(std::string_view subject) const;
  // The subject with the matches (all when Global is set, else the first) replaced; the
  // replacement may use $1-$99, $&, $`, $' and $$. Nullopt as for Execute.
  std::optional<std::string> Replace(std::string_view subject, std::string_view replacement) const;

 private:
  std::string pattern_;
  bool ignoreCase_ = false;
  bool multiline_ = false;
  bool global_ = false;
};

}  // namespace platform
