/*
 * Checks a matcher that keeps the outcome of its latest Match. Match stores the pattern, subject
 * and hits; the readers and ReplaceAll then work on that state, so a new call replaces what they
 * answer. Matches and groups are numbered from 1, and a number outside the range gives empty text,
 * not an error. Options left out of the braces keep their defaults: global, per line and ignoring
 * case.
 */
#include "weblib/regex_matcher.h"

#include <gtest/gtest.h>

namespace weblib {
namespace {

TEST(RegexMatcher, ReadsTheMonitorsProgressFigures) {
  RegexMatcher matcher;
  ASSERT_TRUE(
      matcher.Match("：(.*?)%", "A：30% B：100%", {.multiline = false, .quoteMarker = true}));
  EXPECT_EQ(matcher.MatchCount(), 2);
  EXPECT_EQ(matcher.SubmatchText(1, 1), "30");
  EXPECT_EQ(matcher.SubmatchText(2, 1), "100");
  EXPECT_EQ(matcher.MatchText(2), "：100%");
  EXPECT_EQ(matcher.SubmatchCount(), 1);
}

TEST(RegexMatcher, WithoutGlobalOnlyTheFirstMatchIsFound) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Match("：(.*?)%", "A：30% B：100%",
                            {.multiline = false, .global = false, .quoteMarker = true}));
  EXPECT_EQ(matcher.MatchCount(), 1);
  EXPECT_EQ(matcher.SubmatchText(1, 1), "30");
  EXPECT_EQ(matcher.SubmatchText(2, 1), "");
  EXPECT_EQ(matcher.ReplaceAll("#"), "A# B：100%");
}

TEST(RegexMatcher, NumbersOutOfRangeGiveEmptyTexts) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Match("(a)|(b)", "b"));
  // Group 0 gives empty text too, not the whole match, and 3 lies past the two groups.
  for (auto [n, k] : {std::pair{0, 1}, {2, 1}, {1, 0}, {1, 3}, {-1, -1}}) {
    EXPECT_EQ(matcher.SubmatchText(n, k), "") << n << "," << k;
  }
  EXPECT_EQ(matcher.SubmatchText(1, 1), "") << "a group that took no part";
  EXPECT_EQ(matcher.SubmatchText(1, 2), "b");
  EXPECT_EQ(matcher.MatchText(0), "");
  EXPECT_EQ(matcher.MatchText(2), "");
}

TEST(RegexMatcher, DefaultsIgnoreCaseAndMatchPerLine) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Match("^play$", "Play\nPLAY\nplayer"));
  EXPECT_EQ(matcher.MatchCount(), 2);
  ASSERT_TRUE(matcher.Match("^play$", "Play\nplay", {.caseSensitive = true}));
  EXPECT_EQ(matcher.MatchCount(), 1);
  EXPECT_EQ(matcher.MatchText(1), "play");
}

TEST(RegexMatcher, QuoteMarkerStandsForADoubleQuoteOnlyWhenAskedFor) {
  const std::string subject = "aria-label=\"Play\"";
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Match("#引号(\\w+)#引号", subject, {.quoteMarker = true}));
  EXPECT_EQ(matcher.GetPattern(), "\"(\\w+)\"");
  EXPECT_EQ(matcher.SubmatchText(1, 1), "Play");
  // True although nothing matches: the result says that the pattern is valid, and MatchCount tells
  // whether it was found.
  ASSERT_TRUE(matcher.Match("#引号(\\w+)#引号", subject));
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.GetPattern(), "#引号(\\w+)#引号");
}

TEST(RegexMatcher, ReplaceAllWorksOnTheLatestSubject) {
  RegexMatcher matcher;
  EXPECT_EQ(matcher.ReplaceAll("x"), "") << "no Match yet";
  ASSERT_TRUE(matcher.Match("(\\d+)%", "进度30%，目标100%"));
  EXPECT_EQ(matcher.ReplaceAll("[$1]"), "进度[30]，目标[100]");
  // $$ stands for one dollar sign, so the & after it is plain text and $& is not read as the whole
  // match.
  EXPECT_EQ(matcher.ReplaceAll("$$&"), "进度$&，目标$&");
}

TEST(RegexMatcher, InvalidPatternsLeaveNothingToRead) {
  RegexMatcher matcher;
  EXPECT_EQ(matcher.GetPattern(), "");
  ASSERT_TRUE(matcher.Match("(\\d)", "1"));
  // The failed call also wipes the hit of the call before it, but the rejected pattern stays
  // readable.
  EXPECT_FALSE(matcher.Match("(unbalanced", "unbalanced"));
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.SubmatchCount(), 0);
  EXPECT_EQ(matcher.MatchText(1), "");
  EXPECT_EQ(matcher.SubmatchText(1, 1), "");
  EXPECT_EQ(matcher.ReplaceAll("x"), "");
  EXPECT_EQ(matcher.GetPattern(), "(unbalanced");
}

TEST(RegexMatcher, EmptySubjects) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Match("a", ""));
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.SubmatchCount(), 0);
  // x* matches the empty text once, so MatchText is empty just as it is with no match; MatchCount
  // tells the two apart.
  ASSERT_TRUE(matcher.Match("x*", ""));
  EXPECT_EQ(matcher.MatchCount(), 1);
  EXPECT_EQ(matcher.MatchText(1), "");
}

}  // namespace
}  // namespace weblib
