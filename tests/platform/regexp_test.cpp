/*
 * Checks the regular expression class against ECMAScript results, mostly from tables of pattern,
 * flags, subject and expected outcome. Expression builds a configured object, and the tests call
 * Execute for the list of matches or Replace for the new text. Both return an optional: no value
 * stands for failure, such as an invalid pattern, while a search that finds nothing succeeds with
 * an empty list. Subjects and results are GBK program text, so the tables also cover characters of
 * more than one byte.
 */
#include "platform/regexp.h"

#include <gtest/gtest.h>

namespace platform {

// Lets GoogleTest print a match readably when a comparison fails. Argument-dependent lookup has to
// find it, so it stands in the namespace of RegExpMatch and not in the unnamed one below.
void PrintTo(const RegExpMatch& match, std::ostream* out) {
  *out << "{" << match.value << " " << ::testing::PrintToString(match.subMatches) << "}";
}

namespace {

struct ExecuteCase {
  const char* pattern;
  bool ignoreCase;
  bool multiline;
  bool global;
  std::string subject;
  std::vector<RegExpMatch> expected;
};

RegExp Expression(const char* pattern, bool ignoreCase, bool multiline, bool global) {
  RegExp expression;
  expression.SetPattern(pattern);
  expression.SetIgnoreCase(ignoreCase);
  expression.SetMultiline(multiline);
  expression.SetGlobal(global);
  return expression;
}

// Expected matches are what node's RegExp exec loop finds (an unmatched group as "").
TEST(RegExp, MatchesAsEcmaScriptDoes) {
  // An empty match moves the search on by one character, or a global search would not end: "a*" on
  // "baaa" gives "" at 0, "aaa" at 1 and "" at 4. \d and \w take ASCII only, so the full-width
  // digit and 中 do not match. Without multiline, $ holds only at the very end, hence nothing for
  // "b$" on "ab\n".
  const ExecuteCase cases[] = {
      {"：(.*?)%", true, false, true, "A：30% B：100%", {{"：30%", {"30"}}, {"：100%", {"100"}}}},
      {"\\d+", false, false, true, "a1b22c333", {{"1", {}}, {"22", {}}, {"333", {}}}},
      {"a*", false, false, true, "baaa", {{"", {}}, {"aaa", {}}, {"", {}}}},
      {"", false, false, true, "ab", {{"", {}}, {"", {}}, {"", {}}}},
      {"^\\w+$", false, true, true, "ab\ncd\r\nef", {{"ab", {}}, {"cd", {}}, {"ef", {}}}},
      {"^a", false, false, true, "a\na", {{"a", {}}}},
      {"b$", false, false, true, "ab\n", {}},
      {".", false, false, true, "a\rb\nc", {{"a", {}}, {"b", {}}, {"c", {}}}},
      {"[^]", false, false, true, "a\n", {{"a", {}}, {"\n", {}}}},
      {"[]", false, false, true, "a", {}},
      {"(a)|(b)", false, false, true, "ab", {{"a", {"a", ""}}, {"b", {"", "b"}}}},
      {"(a)?b\\1", false, false, true, "b", {{"b", {""}}}},
      {"\\u4e2d+", false, false, true, "中中文", {{"中中", {}}}},
      {"ABC", true, false, true, "xabcx", {{"abc", {}}}},
      {"ABC", false, false, true, "xabcx", {}},
      {"α", true, false, true, "Α", {{"Α", {}}}},
      {"\\bcat\\b", false, false, true, "cat concat cat.", {{"cat", {}}, {"cat", {}}}},
      {"(\\d+)-(\\d+)",
       false,
       false,
       true,
       "1-2 33-44",
       {{"1-2", {"1", "2"}}, {"33-44", {"33", "44"}}}},
      {"<.+?>", false, false, true, "<a><b>", {{"<a>", {}}, {"<b>", {}}}},
      {"\\d", false, false, false, "a1b2", {{"1", {}}}},
      {"\\d(?=%)", false, false, true, "1% 2 3%", {{"1", {}}, {"3", {}}}},
      {"\\x41\\u0042", false, false, true, "AB", {{"AB", {}}}},
      {"\\d\\w", false, false, true, "１a 1a 1中", {{"1a", {}}}},
      {"[一-龥]+", false, false, true, "ab学习cd", {{"学习", {}}}},
      {"\\u", false, false, true, "u", {{"u", {}}}},
      {"a{", false, false, true, "a{", {{"a{", {}}}},
      {"]", false, false, true, "]", {{"]", {}}}},
  };
  for (const ExecuteCase& c : cases) {
    const RegExp expression = Expression(c.pattern, c.ignoreCase, c.multiline, c.global);
    std::optional<std::vector<RegExpMatch>> matches = expression.Execute(c.subject);
    ASSERT_TRUE(matches) << c.pattern;
    EXPECT_EQ(*matches, c.expected) << c.pattern << " on " << c.subject;
  }
}

struct ReplaceCase {
  const char* pattern;
  bool global;
  std::string subject;
  std::string replacement;
  std::string expected;
};

// Expected texts are node's String.prototype.replace.
TEST(RegExp, ReplacesAsEcmaScriptDoes) {
  // For "(b)" on "abc", $& is b, $` is a, $' is c and $$ a single dollar; $01 is group 1, $10 is
  // group 1 followed by 0, and $0, $2 and a lone $ stay as written. With eleven groups $11 and $10
  // are k and j, and $011 is $01 followed by 1, so a1.
  const ReplaceCase cases[] = {
      {"(\\d+)", true, "a1b22", "[$1]", "a[1]b[22]"},
      {"\\d", false, "a1b2", "#", "a#b2"},
      {"(b)", true, "abc", "$&$&|$`|$'|$$|$0|$2|$01|$10|$", "abb|a|c|$|$0|$2|b|b0|$c"},
      {"x*", true, "abc", "-", "-a-b-c-"},
      {"(a)|(b)", true, "ab", "[$1$2]", "[a][b]"},
      {"(进度)：(\\d+)%", true, "学习进度：30%", "$2/$1", "学习30/进度"},
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", false, "abcdefghijk", "$11$10$1$011", "kjaa1"},
      {"学", true, "学学", "習", "習習"},
  };
  for (const ReplaceCase& c : cases) {
    const RegExp expression = Expression(c.pattern, false, false, c.global);
    EXPECT_EQ(expression.Replace(c.subject, c.replacement), c.expected) << c.pattern;
  }
}

TEST(RegExp, InvalidPatternsFail) {
  // A lone "a{" or "]" matches literally in the table above, but these patterns yield no value,
  // from Execute and Replace alike.
  for (const char* pattern : {"(", "a)", "[", "*", "a{2,1}", "\\", "(?<n>a)(?<n>b)", "a**", "(?"}) {
    const RegExp expression = Expression(pattern, false, false, true);
    EXPECT_FALSE(expression.Execute("a")) << pattern;
    EXPECT_FALSE(expression.Replace("a", "b")) << pattern;
  }
}

TEST(RegExp, BadSubjectsNeverBreakMatching) {
  const RegExp any = Expression(".", false, false, true);
  // A lone GBK lead byte at the end is one replacement character.
  std::optional<std::vector<RegExpMatch>> matches = any.Execute("a\x81");
  ASSERT_TRUE(matches);
  ASSERT_EQ(matches->size(), 2u);
  // The replacement character has no GBK form, so it comes back as a question mark.
  EXPECT_EQ((*matches)[1].value, "?");
  // Zero bytes are characters like any other.
  const RegExp zero = Expression("a\\x00b", false, false, true);
  // The length is passed because a plain literal would end at the zero byte, after "xa".
  matches = zero.Execute(std::string("xa\0b", 4));
  ASSERT_TRUE(matches);
  ASSERT_EQ(matches->size(), 1u);
  EXPECT_EQ((*matches)[0].value, std::string("a\0b", 3));
  EXPECT_EQ(any.Replace(std::string("\0", 1), "-"), "-");
  // Catastrophic backtracking ends at the matcher's limit instead of hanging.
  const RegExp explosive = Expression("(a+)+$", false, false, false);
  // The ! keeps $ from holding, and a run of 40 letters can be split among the repeats in 2^39
  // ways. Giving up returns no value, which differs from an empty list of matches.
  EXPECT_FALSE(explosive.Execute(std::string(40, 'a') + "!"));
}

}  // namespace
}  // namespace platform
