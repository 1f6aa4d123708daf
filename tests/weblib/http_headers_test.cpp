#include <gtest/gtest.h>

#include "weblib/header_list.h"
#include "weblib/http_client.h"

namespace weblib {
namespace {

TEST(NormalizeHeaderText, CapitalisesEachPieceOfTheName) {
  EXPECT_EQ(NormalizeHeaderText("x-requested-with: a"), "X-Requested-With: a");
  EXPECT_EQ(NormalizeHeaderText("content-TYPE: text/plain"), "Content-TYPE: text/plain");
  EXPECT_EQ(NormalizeHeaderText("accept:  */*: keep"), "Accept:  */*: keep");  // rest unchanged
}

TEST(NormalizeHeaderText, DropsLinesWithoutColonAndEmptyLines) {
  EXPECT_EQ(NormalizeHeaderText("\r\nAccept: */*"), "Accept: */*");
  EXPECT_EQ(NormalizeHeaderText("a: 1\r\n\r\nnot a header\r\nb-c: 2\r\n"), "A: 1\r\nB-C: 2");
  EXPECT_EQ(NormalizeHeaderText(""), "");
}

TEST(HeaderNameAndValue, SplitAtTheFirstColonAndTrim) {
  EXPECT_EQ(HeaderName(" Host : a:b "), "Host");
  EXPECT_EQ(HeaderValue(" Host : a:b "), "a:b");
  EXPECT_EQ(HeaderName("no colon"), "");
  EXPECT_EQ(HeaderValue("no colon"), "");
  EXPECT_EQ(HeaderValue("X:"), "");
}

TEST(HeaderList, JoinsPairsInOrderWithoutFinalLineBreak) {
  HeaderList list;
  EXPECT_EQ(list.ToHeaderText(), "");
  list.Add("User-Agent", "Mozilla/5.0");
  EXPECT_EQ(list.ToHeaderText(), "User-Agent: Mozilla/5.0");
  list.Add("X-A", "");
  EXPECT_EQ(list.ToHeaderText(), "User-Agent: Mozilla/5.0\r\nX-A: ");
}

}  // namespace
}  // namespace weblib
