#include "platform/codepage.h"

#include <gtest/gtest.h>
#include "platform/utf8_literal.h"

namespace platform {
namespace {

using platform::Utf8;

TEST(CodePage, ChineseRoundTrips) {
  const std::string gbk = "中文测试，全角";
  const std::string utf8 = Utf8(u8"中文测试，全角");
  EXPECT_EQ(gbk, "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xA3\xAC\xC8\xAB\xBD\xC7");
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
  EXPECT_EQ(Utf8ToGbk(utf8), gbk);
  EXPECT_EQ(Utf16ToGbk(GbkToUtf16(gbk)), gbk);
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(utf8)), utf8);
  EXPECT_EQ(GbkToUtf16("：%"), u"\uFF1A%");
}

TEST(CodePage, CharactersGbkLacksBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToGbk(Utf8(u8"a\U0001F600b")), "a?b");
  EXPECT_EQ(Utf8ToGbk(Utf8(u8"\u20AC")), "\x80");  // code page 936 has the euro sign
}

TEST(CodePage, InvalidInputNeverCrashes) {
  EXPECT_EQ(Utf8ToGbk("a\xFF\xFE"
                      "b"),
            "a??b");
  EXPECT_EQ(Utf8ToGbk("\xE4\xB8"), "??");          // truncated sequence: one mark per byte
  EXPECT_EQ(GbkToUtf8("a\x81"), "a\xEF\xBF\xBD");  // lone lead byte at the end
  EXPECT_EQ(GbkToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
  // A lone surrogate is one bad unit; what follows it still decodes.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'\xD800', u'a'}),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(GbkToUtf8(""), "");
}

TEST(CodePage, OtherCharsetsGoThroughIconvAndResumeAfterBadBytes) {
  // Big5 "中文" is A4 A4 A4 E5; 0xFF is no Big5 lead byte.
  EXPECT_EQ(ConvertBytes("\xA4\xA4\xFF\xA4\xE5", "CP950", "UTF-8"), Utf8(u8"\u4E2D\uFFFD\u6587"));
  EXPECT_EQ(ConvertBytes(Utf8(u8"a\u4E2D"), "UTF-8", "ISO-8859-1"), "a?");
  EXPECT_EQ(ConvertBytes("ab", "NO-SUCH-CHARSET", "UTF-8"), "");
  // An odd trailing byte of UTF-16 is one bad unit.
  EXPECT_EQ(ConvertBytes(std::string("a\0b", 3), "UTF-16LE", "UTF-8"), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace platform
