/*
 * Checks the conversion of bytes between charsets and the stream object that the conversion is
 * modelled on. The ConvertCharset tests compare whole results, including byte-order marks,
 * failures and damaged input; the last test drives a CharsetStream through its states, where each
 * step depends on the type, position and open state left by the one before. Plain literals here
 * hold GBK bytes, while Utf8 yields UTF-8.
 */
#include "weblib/charset.h"

#include <gtest/gtest.h>

#include "platform/charset_stream.h"
#include "platform/utf8_literal.h"

namespace weblib {
namespace {

using platform::Utf8;

const std::string kUtf8Bom = "\xEF\xBB\xBF";

TEST(ConvertCharset, Utf8SentenceBecomesGbkWithoutByteOrderMark) {
  const std::string gbk = ConvertCharset(Utf8(u8"学习进度已达到百分之百。"));
  EXPECT_EQ(gbk, "学习进度已达到百分之百。");
  // Raw bytes confirm that the result is GBK, independently of how the compiler encodes the
  // literal above.
  EXPECT_EQ(gbk.substr(0, 2), "\xD1\xA7");
}

struct ConversionCase {
  const char* what;
  std::string bytes;
  std::string from;
  std::string to;
  // Byte offset in the converted output from which the result is taken; unset means all of it,
  // mark included. UTF-8 output starts with the three bytes EF BB BF, so 3 skips them, and 2 does
  // the same for the FF FE of UTF-16.
  std::optional<int64_t> start;
  std::string expected;
};

TEST(ConvertCharset, ConvertsBetweenTheStreamsCharsets) {
  // The charset names vary in case on purpose, as it must not matter.
  const ConversionCase cases[] = {
      {"UTF-8 is written after its byte-order mark",
       "中文",
       "GBK",
       "UTF-8",
       {},
       kUtf8Bom + Utf8(u8"中文")},
      {"the start position skips the mark", "中文", "GBK", "UTF-8", 3, Utf8(u8"中文")},
      {"unicode is UTF-16LE after FF FE", "中文", "GBK", "unicode", {}, "\xFF\xFE\x2D\x4E\x87\x65"},
      {"utf-16 is the same", "中文", "gbk", "utf-16", 2, "\x2D\x4E\x87\x65"},
      {"a byte-order mark read is not text", "\xFF\xFE\x2D\x4E\x87\x65", "unicode", "", {}, "中文"},
      {"so is the UTF-8 one", kUtf8Bom + Utf8(u8"中文"), "", "", {}, "中文"},
      {"UTF-16 without a mark", "\x2D\x4E\x87\x65", "Unicode", "GBK", {}, "中文"},
      {"gb2312 is code page 936 too", "\x80", "gb2312", "UTF-8", 3, Utf8(u8"\u20AC")},
      {"big5", "中文", "GBK", "Big5", {}, "\xA4\xA4\xA4\xE5"},
      {"iso-8859-1", "\xE9", "ISO-8859-1", "utf-8", 3, Utf8(u8"\u00E9")},
      {"us-ascii", "plain", "us-ascii", "US-ASCII", {}, "plain"},
      {"zero bytes are kept", std::string("a\0b", 3), "", "", {}, std::string("a\0b", 3)},
      {"the start position may be the end", "abc", "GBK", "GBK", 3, ""},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(ConvertCharset(c.bytes, c.from, c.to, c.start), c.expected) << c.what;
  }
}

// A caller cannot tell these failures from a conversion whose result is empty.
TEST(ConvertCharset, FailedStreamCallsGiveEmptyBytes) {
  EXPECT_EQ(ConvertCharset("abc", "klingon"), "");
  EXPECT_EQ(ConvertCharset("abc", "UTF-8", "klingon"), "");
  EXPECT_EQ(ConvertCharset("abc", "", "", 4), "");   // beyond the end
  EXPECT_EQ(ConvertCharset("abc", "", "", -1), "");  // before the start
  EXPECT_EQ(ConvertCharset("", "", "UTF-8"), "");    // no text, no byte-order mark
}

TEST(ConvertCharset, BadInputBecomesReplacementCharacters) {
  // The literal is split because b is a hex digit and would be read as part of the escape.
  EXPECT_EQ(ConvertCharset("a\xFF"
                           "b"),
            "a?b");                                      // invalid UTF-8
  // One replacement for each stray byte, not one for the broken character. GBK has no U+FFFD, so a
  // question mark stands in for it; UTF-8 output carries U+FFFD itself.
  EXPECT_EQ(ConvertCharset("\xE4\xB8"), "??");           // truncated UTF-8
  EXPECT_EQ(ConvertCharset("a\x81", "GBK", "UTF-8", 3),  // lone GBK lead byte at the end
            "a" + Utf8(u8"\uFFFD"));
  EXPECT_EQ(ConvertCharset(std::string("A\0B", 3), "unicode"), "A?");  // odd UTF-16 length
  // The character takes two UTF-16 units but yields a single question mark.
  EXPECT_EQ(ConvertCharset(Utf8(u8"a\U0001F600b")), "a?b");            // GBK lacks the character
}

TEST(CharsetStream, RefusesWhatThePlatformObjectRefuses) {
  using Type = platform::CharsetStream::StreamType;
  platform::CharsetStream stream;
  EXPECT_FALSE(stream.Write("x")) << "closed";
  ASSERT_TRUE(stream.SetType(Type::kBinary));
  ASSERT_TRUE(stream.Open());
  EXPECT_FALSE(stream.Open()) << "already open";
  EXPECT_FALSE(stream.ReadText()) << "binary type";
  ASSERT_TRUE(stream.Write("abc"));
  // The write has moved the position to 3, so type and charset are locked until it is set back to
  // 0.
  EXPECT_FALSE(stream.SetType(Type::kText)) << "type changes only at position 0";
  EXPECT_FALSE(stream.SetCharset("GBK")) << "charset changes only at position 0";
  ASSERT_TRUE(stream.SetPosition(1));
  ASSERT_TRUE(stream.Write("XY"));  // overwrites and extends
  ASSERT_TRUE(stream.SetPosition(0));
  // XY has replaced bytes 1 and 2 of abc. Reading moves the position to the end, hence the rewind
  // before the type is changed.
  EXPECT_EQ(stream.Read(), "aXY");
  ASSERT_TRUE(stream.SetPosition(0));
  ASSERT_TRUE(stream.SetType(Type::kText));
  EXPECT_FALSE(stream.Write("x")) << "text type";
  EXPECT_FALSE(stream.Read()) << "text type";
  ASSERT_TRUE(stream.Close());
  EXPECT_FALSE(stream.ReadText()) << "closed";
}

}  // namespace
}  // namespace weblib
