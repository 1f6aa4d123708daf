// Code pages as a property: every valid GBK text, and every Unicode text without lone
// surrogates, round-trips exactly.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/codepage.h"
#include "weblib/text.h"

namespace {

// The characters of bytes that GBK defines: one byte below 0x80, or a lead byte and a trail byte
// that decode to one character (an invalid pair gives U+FFFD and maybe its second byte).
std::string ValidGbk(const std::string& bytes) {
  std::string valid;
  for (size_t i = 0; i < bytes.size();) {
    size_t length = weblib::GbkCharLength(bytes, i);
    const std::string character = bytes.substr(i, length);
    i += length;
    if (length == 1) {
      if (static_cast<unsigned char>(character[0]) < 0x80) valid += character;
    } else if (const std::u16string decoded = platform::GbkToUtf16(character);
               decoded.size() == 1 && decoded[0] != u'\xFFFD') {
      valid += character;
    }
  }
  return valid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string gbk = ValidGbk(bytes);
  FUZZ_CHECK(platform::Utf8ToGbk(platform::GbkToUtf8(gbk)) == gbk);
  FUZZ_CHECK(platform::Utf16ToGbk(platform::GbkToUtf16(gbk)) == gbk);

  std::u16string utf16;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    // A surrogate only as a whole pair.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size) {
      char16_t low = static_cast<char16_t>(0xDC00 | ((data[i + 2] | data[i + 3] << 8) & 0x3FF));
      utf16 += unit;
      utf16 += low;
      i += 2;
    } else if (unit < 0xD800 || unit > 0xDFFF) {
      utf16 += unit;
    }
  }
  FUZZ_CHECK(platform::Utf8ToUtf16(platform::Utf16ToUtf8(utf16)) == utf16);
  return 0;
}
