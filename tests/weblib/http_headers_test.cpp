/*
 * Pins how header text is cleaned, split and built. A line goes through NormalizeHeaderText,
 * HeaderName and HeaderValue, which have to agree with FindText on which colon ends the name,
 * while HeaderList builds the same CRLF-separated form from pairs. Texts are GBK bytes, so a colon
 * byte can be the second half of a character.
 */
#include <gtest/gtest.h>

#include "weblib/header_list.h"
#include "weblib/http_client.h"
#include "weblib/text.h"

namespace weblib {
namespace {

TEST(NormalizeHeaderText, CapitalisesEachPieceOfTheName) {
  EXPECT_EQ(NormalizeHeaderText("x-requested-with: a"), "X-Requested-With: a");
  // Only the first letter of each hyphen-separated piece is raised; the others keep their case, so
  // TYPE stays as it is.
  EXPECT_EQ(NormalizeHeaderText("content-TYPE: text/plain"), "Content-TYPE: text/plain");
  EXPECT_EQ(NormalizeHeaderText("accept:  */*: keep"), "Accept:  */*: keep");  // rest unchanged
}

TEST(NormalizeHeaderText, DropsLinesWithoutColonAndEmptyLines) {
  EXPECT_EQ(NormalizeHeaderText("\r\nAccept: */*"), "Accept: */*");
  EXPECT_EQ(NormalizeHeaderText("a: 1\r\n\r\nnot a header\r\nb-c: 2\r\n"), "A: 1\r\nB-C: 2");
  EXPECT_EQ(NormalizeHeaderText(""), "");
}

// A lead byte followed by ":" (81 3A) is one character, not a colon, as for every other search.
TEST(HeaderTexts, ColonInsideADoubleByteCharacterDoesNotCount) {
  struct Case {
    std::string line, name, value, normalized;
  };
  const Case cases[] = {
      {"\x81:", "", "", ""},
      {"\x81: x", "", "", ""},
      {"a\x81:b: c", "a\x81:b", "c", "A\x81:b: c"},
      {"x-a: \x81:", "x-a", "\x81:", "X-A: \x81:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HeaderName(c.line), c.name) << c.line;
    EXPECT_EQ(HeaderValue(c.line), c.value) << c.line;
    EXPECT_EQ(NormalizeHeaderText(c.line), c.normalized) << c.line;
    // FindText counts from 1 and gives -1 for no hit, so a positive result must go together with a
    // line that survives normalising.
    EXPECT_EQ(FindText(c.line, ":") > 0, !c.normalized.empty()) << c.line;
  }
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
  // An empty value still leaves the colon and the space.
  EXPECT_EQ(list.ToHeaderText(), "User-Agent: Mozilla/5.0\r\nX-A: ");
}

}  // namespace
}  // namespace weblib
