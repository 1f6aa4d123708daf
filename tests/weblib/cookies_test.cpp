/*
 * Checks how cookie texts are taken from response headers, merged into the stored ones and
 * stripped of repeats. Cookies are handled as text of the form "name=value; name=value", and the
 * order of the items is part of each expected result.
 */
#include "weblib/cookies.h"

#include <gtest/gtest.h>

namespace weblib {
namespace {

struct MergeCase {
  const char* old;
  const char* added;
  const char* merged;
};

class MergeCookiesTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookiesTest, MergesIntoOldAndReturnsTheSameText) {
  // A modifiable copy, because MergeCookies writes the merged text back into its first argument as
  // well as returning it.
  std::string old = GetParam().old;
  std::string merged = MergeCookies(old, GetParam().added);
  EXPECT_EQ(merged, GetParam().merged);
  EXPECT_EQ(old, GetParam().merged);
}

// In the first case b=3 and c=4 lead, the old b=2 is dropped since its name is among the new ones,
// and a=1 follows. The value "deleted" removes a cookie and is not kept itself. A repeated name
// survives within the new text, but among the old ones only its first item stays.
INSTANTIATE_TEST_SUITE_P(
    Table, MergeCookiesTest,
    testing::Values(MergeCase{"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1"},  // new wins, old follow
                    MergeCase{"a=1; b=2", "b=deleted", "a=1"}, MergeCase{"a=deleted", "", ""},
                    MergeCase{"a=1;", "", "a=1"},                 // trailing semicolon
                    MergeCase{" a=1; ", "b=2;", "b=2; a=1"},      // trimmed, both sides
                    MergeCase{"", "x=1; x=2", "x=1; x=2"},        // same name twice survives
                    MergeCase{"", "x=1; x=1", "x=1"},             // exact repeat goes
                    MergeCase{"a=1; a=2", "b=1", "b=1; a=1"},     // first old of a name wins
                    MergeCase{"SID=1", "sid=2", "sid=2; SID=1"},  // names are case-sensitive
                    MergeCase{"t=a=b", "u=1", "u=1; t=a=b"},      // value holding "="
                    MergeCase{"", "", ""}));

TEST(ExtractSetCookies, TakesThePairsOfSetCookieLinesOnly) {
  // The header name is matched in any case but only at the start of the line, so X-Note adds
  // nothing. Attributes such as path fall away because the pair ends at the first semicolon.
  EXPECT_EQ(ExtractSetCookies({"Set-Cookie: sid=42; path=/", "Content-Type: text/html",
                               "set-cookie: lang=en; HttpOnly", "X-Note: set-cookie: z=1;",
                               "SET-COOKIE:  k=v ;"}),
            "sid=42; lang=en; k=v");
}

TEST(ExtractSetCookies, LineWithoutSemicolonContributesNothing) {
  EXPECT_EQ(ExtractSetCookies({"Set-Cookie: a=1"}), "");
  EXPECT_EQ(ExtractSetCookies({"Set-Cookie: a=1", "Set-Cookie: b=2; path=/"}), "b=2");
  EXPECT_EQ(ExtractSetCookies({}), "");
}

TEST(RemoveDuplicateItems, KeepsFirstOfEachExactItemInOrder) {
  EXPECT_EQ(RemoveDuplicateItems("b=1; a=1; b=1; a=2", "; "), "b=1; a=1; a=2");
  EXPECT_EQ(RemoveDuplicateItems("", "; "), "");
  // The text splits into x, empty, y, empty, empty; the later empty items repeat the first and go.
  EXPECT_EQ(RemoveDuplicateItems("x,,y,,", ","), "x,,y");  // one empty item kept, in place
  EXPECT_EQ(RemoveDuplicateItems(",a", ","), ",a");
}

TEST(CookieName, IsTheTrimmedTextBeforeTheFirstEquals) {
  EXPECT_EQ(CookieName(" sid =42=x"), "sid");
  // Without an equals sign the whole trimmed text is the name.
  EXPECT_EQ(CookieName("flag "), "flag");
  EXPECT_EQ(CookieName("=v"), "");
  // 81 3D is one double-byte character, not an equals sign.
  EXPECT_EQ(CookieName("\x81=a=b"), "\x81=a");
  // The only 3D byte belongs to the double-byte character, so there is no equals sign and the
  // whole text is the name.
  EXPECT_EQ(CookieName("\x81="), "\x81=");
}

}  // namespace
}  // namespace weblib
