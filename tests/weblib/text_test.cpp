#include "weblib/text.h"

#include <gtest/gtest.h>

namespace weblib {
namespace {

// "中" in GBK is D6 D0; "啊" is B0 A1, whose trail byte is also a GBK lead byte.
const std::string kZhong = "\xD6\xD0";
const std::string kA = "\xB0\xA1";

struct FindCase {
  std::string text, pattern;
  int64_t start;
  bool ignoreCase;
  int64_t expected;
};

TEST(FindText, Table) {
  const FindCase cases[] = {
      {"abcabc", "c", 1, false, 3},
      {"abcabc", "c", 4, false, 6},
      {"abcabc", "c", 7, false, -1},  // start beyond the text
      {"abcabc", "c", 0, false, 3},   // start below 1 counts as 1
      {"", "a", 1, false, -1},
      {"abc", "", 1, false, -1},
      {"ABC", "b", 1, false, -1},
      {"ABC", "b", 1, true, 2},
      {"aBc", "ABC", 1, true, 1},
      // The pattern "\xD0\xD6" occurs across two characters but never on a boundary.
      {kZhong + kZhong, "\xD0\xD6", 1, false, -1},
      {"x" + kZhong + kZhong, kZhong, 2, false, 2},
      {"x" + kZhong + kZhong, kZhong, 4, false, 4},
      // A1 A1 inside B0 A1 | A1 ... must not match at the trail byte.
      {kA + "\xA1\xA1", "\xA1\xA1", 1, false, 3},
      // Trail byte 0x41 ('A') is not lowered when ignoring case.
      {"\x81\x41", "\x81\x61", 1, true, -1},
      {"x\x81", "\x81", 1, false, 2},  // lone lead byte at the end is a character
      // A start inside a double-byte character moves on to the next character: "中文" holds
      // D0 CE ("形") across its two characters, and 81 41 is one character.
      {kZhong + "\xCE\xC4", "\xD0\xCE", 2, false, -1},
      {"\x81\x41\x41", "A", 2, false, 3},
      {"\x81\x41\x41", "a", 2, true, 3},
      {kZhong + kZhong, kZhong, 2, false, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindText(c.text, c.pattern, c.start, c.ignoreCase), c.expected)
        << c.text << " / " << c.pattern << " from " << c.start;
  }
}

TEST(TextAfterLastAndBeforeFirst, Table) {
  EXPECT_EQ(TextAfterLast("a&b&c", "&"), "c");
  EXPECT_EQ(TextBeforeFirst("a&b&c", "&"), "a");
  EXPECT_EQ(TextAfterLast("abc", "&"), "");
  EXPECT_EQ(TextBeforeFirst("abc", "&"), "");
  EXPECT_EQ(TextAfterLast("x?uuid=1&uuid=22", "uuid="), "22");
  EXPECT_EQ(TextAfterLast("aaa", "aa"), "");  // last occurrence starts at 2
  EXPECT_EQ(TextAfterLast("end&", "&"), "");
}

struct BetweenCase {
  std::string text, start, end;
  int64_t startPosition;
  bool noCase;
  std::string expected;
};

TEST(TextBetween, Table) {
  const BetweenCase cases[] = {
      {"xx\"version\":\"1.2\"yy", "#引号version#引号:#引号", "#引号", 0, false, "1.2"},
      {"a[1]b[2]", "[", "]", 0, false, "1"},
      {"a[1]b[2]", "[", "]", 4, false, "2"},
      {"]x[", "[", "]", 0, false, ""},  // end marker only before the start marker
      {"A=1&", "a=", "&", 0, false, ""},
      {"A=1&", "a=", "&", 0, true, "1"},
      {"k=&", "k=", "&", 0, false, ""},
      {"userId=0042", "userId=", "&", 0, false, ""},
      {"abc", "", "c", 0, false, ""},
      // The start position inside 81 5B moves on to the next character.
      {"\x81[[1]", "[", "]", 2, false, "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextBetween(c.text, c.start, c.end, c.startPosition, c.noCase), c.expected)
        << c.text << " between " << c.start << " and " << c.end;
  }
}

TEST(SplitText, SharedRule) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitText("", "; "), V{});
  EXPECT_EQ(SplitText("a; b", "; "), (V{"a", "b"}));
  EXPECT_EQ(SplitText("a; ; b", "; "), (V{"a", "", "b"}));
  EXPECT_EQ(SplitText("; a", "; "), (V{"", "a"}));
  EXPECT_EQ(SplitText("a; ", "; "), (V{"a"}));
  EXPECT_EQ(SplitText("a\r\n\r\nb\r\n", "\r\n"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitText(kZhong + kZhong, "\xD0\xD6"), (V{kZhong + kZhong}));
}

TEST(TrimText, SpacesAndFullWidthSpaces) {
  EXPECT_EQ(TrimText("  a b  "), "a b");
  EXPECT_EQ(TrimText("\xA1\xA1 a\xA1\xA1"), "a");
  EXPECT_EQ(TrimText("\ta\n"), "\ta\n");
  EXPECT_EQ(TrimText("   "), "");
  // B0 A1 A1 A1: the trailing A1 A1 is a full-width space on a boundary.
  EXPECT_EQ(TrimText(kA + "\xA1\xA1"), kA);
  // D6 A1 then A1: the last two bytes A1 A1 are not a character of their own.
  EXPECT_EQ(TrimText("\xD6\xA1\xA1"), "\xD6\xA1\xA1");
}

TEST(IntegerValue, LeadingDigits) {
  const std::pair<std::string, int64_t> cases[] = {
      {"0042", 42}, {"  7x", 7}, {"-3", -3},
      {"+5", 5},    {"abc", 0},  {"", 0},
      {"12.5", 12}, {"- 3", 0},  {"99999999999999999999", INT64_MAX},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(IntegerValue(text), value) << text;
}

TEST(ReplaceAll, QuoteMarkerAndBoundaries) {
  EXPECT_EQ(ReplaceAll("a#引号b#引号", kQuoteMarker, "\""), "a\"b\"");
  EXPECT_EQ(ReplaceAll("&quot;v&quot;", "&quot;", "\""), "\"v\"");
  EXPECT_EQ(ReplaceAll(kZhong + kZhong, "\xD0\xD6", "X"), kZhong + kZhong);
  EXPECT_EQ(ReplaceAll("abc", "", "X"), "abc");
}

TEST(Base64, EncodePadding) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("a"), "YQ==");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  EXPECT_EQ(Base64Encode("abc"), "YWJj");
  EXPECT_EQ(Base64Encode(std::string("\0\xff\xfe", 3)), "AP/+");
}

TEST(Base64, DecodeToleratesLineBreaksAndRejectsGarbage) {
  EXPECT_EQ(Base64Decode("YWJj\r\nZGVm"), "abcdef");
  EXPECT_EQ(Base64Decode("YQ=="), "a");
  EXPECT_EQ(Base64Decode("YQ"), "a");
  EXPECT_EQ(Base64Decode(""), "");
  EXPECT_EQ(Base64Decode("AP/+"), std::string("\0\xff\xfe", 3));
  EXPECT_EQ(Base64Decode("Y"), std::nullopt);
  EXPECT_EQ(Base64Decode("not base64!"), std::nullopt);
  EXPECT_EQ(Base64Decode("YQ==YQ=="), std::nullopt);
}

}  // namespace
}  // namespace weblib
