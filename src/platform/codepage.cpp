#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <utility>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr const char* kUnicode = "UTF-32LE";
// Windows code page 936 (GBK with the euro sign at 0x80).
constexpr const char* kGbk = "CP936";

// One conversion descriptor per charset pair and thread; iconv_open is costly.
class Converter {
 public:
  static iconv_t Get(const std::string& from, const std::string& to) {
    thread_local std::map<std::pair<std::string, std::string>, Converter> cache;
    auto [it, inserted] = cache.try_emplace({from, to});
    if (inserted) it->second.cd_ = iconv_open(to.c_str(), from.c_str());
    iconv(it->second.cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    return it->second.cd_;
  }
  Converter() = default;
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }

 private:
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

bool Valid(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

// Width of one code unit, so that decoding resumes aligned after a bad unit.
size_t CodeUnitWidth(std::string_view charset) {
  auto startsWith = [&](std::string_view prefix) {
    if (charset.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(charset[i])) != prefix[i]) return false;
    }
    return true;
  };
  if (startsWith("UTF-32") || startsWith("UCS-4")) return 4;
  if (startsWith("UTF-16") || startsWith("UCS-2") || startsWith("UNICODE")) return 2;
  return 1;
}

// Decodes bytes of a charset into code points; an invalid or truncated sequence gives U+FFFD
// and decoding goes on with the next byte.
std::u32string Decode(std::string_view bytes, const char* charset) {
  std::u32string out;
  iconv_t cd = Converter::Get(charset, kUnicode);
  if (!Valid(cd) || bytes.empty()) return out;
  const size_t unitWidth = CodeUnitWidth(charset);
  out.resize(bytes.size() + 4);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  size_t used = 0;
  while (inLeft > 0) {
    char* dst = reinterpret_cast<char*>(out.data() + used);
    size_t outLeft = (out.size() - used) * sizeof(char32_t);
    size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    used = out.size() - outLeft / sizeof(char32_t);
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL: skip one code unit of the bad sequence.
    if (used == out.size()) out.resize(out.size() * 2);
    out[used++] = kReplacement;
    size_t skip = std::min(unitWidth, inLeft);
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  return out;
}

// Encodes code points into a charset; a character the charset lacks becomes "?".
std::string Encode(std::u32string_view text, const char* charset) {
  std::string out;
  iconv_t cd = Converter::Get(kUnicode, charset);
  if (!Valid(cd) || text.empty()) return out;
  out.resize(text.size() * 2 + 8);
  char* in = reinterpret_cast<char*>(const_cast<char32_t*>(text.data()));
  size_t inLeft = text.size() * sizeof(char32_t);
  size_t used = 0;
  while (inLeft > 0) {
    char* dst = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    used = out.size() - outLeft;
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    if (used == out.size()) out.resize(out.size() * 2);
    out[used++] = '?';
    in += sizeof(char32_t);
    inLeft -= sizeof(char32_t);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Stateful encodings (UTF-16 with a byte-order mark, ISO-2022) may need a closing sequence.
  for (;;) {
    char* dst = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t rc = iconv(cd, nullptr, nullptr, &dst, &outLeft);
    used = out.size() - outLeft;
    if (rc != static_cast<size_t>(-1) || errno != E2BIG) break;
    out.resize(out.size() * 2);
  }
  out.resize(used);
  return out;
}

std::u16string ToU16(const std::string& bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return out;
}

std::string_view U16Bytes(std::u16string_view text) {
  return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
}

}  // namespace

std::string ConvertBytes(std::string_view bytes, const char* fromCharset, const char* toCharset) {
  return Encode(Decode(bytes, fromCharset), toCharset);
}

std::string GbkToUtf8(std::string_view gbk) { return ConvertBytes(gbk, kGbk, "UTF-8"); }
std::string Utf8ToGbk(std::string_view utf8) { return ConvertBytes(utf8, "UTF-8", kGbk); }
std::u16string GbkToUtf16(std::string_view gbk) {
  return ToU16(ConvertBytes(gbk, kGbk, "UTF-16LE"));
}
std::string Utf16ToGbk(std::u16string_view utf16) {
  return ConvertBytes(U16Bytes(utf16), "UTF-16LE", kGbk);
}
std::u16string Utf8ToUtf16(std::string_view utf8) {
  return ToU16(ConvertBytes(utf8, "UTF-8", "UTF-16LE"));
}
std::string Utf16ToUtf8(std::u16string_view utf16) {
  return ConvertBytes(U16Bytes(utf16), "UTF-16LE", "UTF-8");
}

}  // namespace platform
