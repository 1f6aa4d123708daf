#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <map>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr size_t npos = std::string::npos;

// The three charsets the programs convert between all the time have codecs of their own: UTF-8
// and UTF-16 by hand, code page 936 by tables read once from iconv. Other charsets (only the
// charset stream names them) go through iconv.
enum class Codec { kUtf8, kUtf16Le, kGbk, kOther };

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

Codec CodecOf(std::string_view charset) {
  if (SameName(charset, "UTF-8")) return Codec::kUtf8;
  if (SameName(charset, "UTF-16LE")) return Codec::kUtf16Le;
  if (SameName(charset, "CP936")) return Codec::kGbk;
  return Codec::kOther;
}

// --- UTF-8 -------------------------------------------------------------------------------

// Decoders hand each code point to a sink, so a conversion never builds a text in between.
template <class Sink>
void DecodeUtf8(std::string_view bytes, Sink&& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      out(c);
      ++i;
      continue;
    }
    size_t length = 0;
    char32_t cp = 0, min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, cp = c & 0x07, min = 0x10000;
    }
    bool valid = length > 0 && i + length <= n;
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (p[i + k] & 0xC0) == 0x80;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    valid = valid && cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    // A bad sequence costs one byte, so decoding picks up again at the next byte.
    out(valid ? cp : kReplacement);
    i += valid ? length : 1;
  }
}

void EncodeUtf8(char32_t cp, std::string& out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// --- UTF-16 little-endian ------------------------------------------------------------------

template <class Sink>
void DecodeUtf16(std::string_view bytes, Sink&& out) {
  auto unit = [&](size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  const size_t n = bytes.size() & ~size_t{1};
  for (size_t i = 0; i < n;) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 2 < n) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 4;
        continue;
      }
    }
    out((u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);  // a lone surrogate
    i += 2;
  }
  if (bytes.size() % 2 != 0) out(kReplacement);  // a trailing odd byte
}

void EncodeUtf16(char32_t cp, std::string& out) {
  auto put = [&](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp >= 0x10000) {
    put(0xD800 + ((cp - 0x10000) >> 10));
    put(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    put(cp);
  }
}

// --- Other charsets through iconv ----------------------------------------------------------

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
    if (Valid(cd_)) iconv_close(cd_);
  }
  static bool Valid(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

 private:
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// Width of one code unit, so that conversion resumes aligned after a bad unit.
size_t CodeUnitWidth(std::string_view charset) {
  auto startsWith = [&](std::string_view prefix) {
    return charset.size() >= prefix.size() && SameName(charset.substr(0, prefix.size()), prefix);
  };
  if (startsWith("UTF-32") || startsWith("UCS-4")) return 4;
  if (startsWith("UTF-16") || startsWith("UCS-2") || startsWith("UNICODE")) return 2;
  return 1;
}

// Runs iconv over input, putting `bad` for each unit it cannot take and going on after it.
// After a failure glibc redoes work in proportion to the input it was handed, so the window
// shrinks to one unit after each bad unit and grows again while conversion succeeds.
std::string IconvConvert(std::string_view input, const char* from, const char* to, size_t unitWidth,
                         std::string_view bad) {
  std::string out;
  iconv_t cd = Converter::Get(from, to);
  if (!Converter::Valid(cd)) return out;
  constexpr size_t kMaxWindow = 64 * 1024;
  out.resize(input.size() * 4 + 16);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  size_t used = 0;
  size_t window = kMaxWindow;
  while (inLeft > 0) {
    if (out.size() - used < window * 4 + bad.size() + 16) out.resize(out.size() * 2 + window * 4);
    size_t windowLeft = std::min(window, inLeft);
    const size_t windowSize = windowLeft;
    char* dst = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t rc = iconv(cd, &in, &windowLeft, &dst, &outLeft);
    used = out.size() - outLeft;
    inLeft -= windowSize - windowLeft;
    if (rc != static_cast<size_t>(-1)) {
      window = std::min(window * 2, kMaxWindow);
      continue;
    }
    if (errno == E2BIG) continue;
    if (errno == EINVAL && windowLeft < inLeft) {
      // A sequence cut by the window's end: take a wider window.
      window = std::max(window, windowLeft) * 2;
      continue;
    }
    out.replace(used, bad.size(), bad);
    used += bad.size();
    const size_t skip = std::min(unitWidth, inLeft);
    in += skip;
    inLeft -= skip;
    window = unitWidth;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Stateful encodings may need a closing sequence.
  char* dst = out.data() + used;
  size_t outLeft = out.size() - used;
  iconv(cd, nullptr, nullptr, &dst, &outLeft);
  out.resize(out.size() - outLeft);
  return out;
}

std::u32string FromUtf32Bytes(const std::string& bytes) {
  std::u32string out(bytes.size() / 4, U'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
    out[i] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<char32_t>(b[3]) << 24);
  }
  return out;
}

std::string_view Utf32Bytes(std::u32string_view text) {
  return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char32_t)};
}

// --- Code page 936 ---------------------------------------------------------------------------

// Windows code page 936 (GBK with the euro sign at 0x80), read once from iconv into tables.
class GbkTables {
 public:
  static const GbkTables& Get() {
    static const GbkTables tables;
    return tables;
  }

  template <class Sink>
  void Decode(std::string_view bytes, Sink&& out) const {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
      const unsigned char c = p[i];
      if (c >= 0x81 && c <= 0xFE && i + 1 < bytes.size()) {
        const char32_t cp = doubleByte_[(c << 8) | p[i + 1]];
        if (cp != 0) {
          out(cp);
          i += 2;
          continue;
        }
      }
      out(single_[c] != 0 || c == 0 ? single_[c] : kReplacement);
      ++i;
    }
  }

  void Encode(char32_t cp, std::string& out) const {
    const uint16_t code = cp < encode_.size() ? encode_[cp] : 0;
    if (cp == 0 || (code != 0 && code < 0x100)) {
      out += static_cast<char>(code);
    } else if (code != 0) {
      out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    } else {
      out += '?';  // the platform's default character
    }
  }

 private:
  GbkTables() : single_{}, doubleByte_(65536, 0), encode_(65536, 0) {
    // The code point of bytes when they are exactly one character, else 0.
    auto decodeOne = [](std::string_view bytes) -> char32_t {
      iconv_t cd = Converter::Get("CP936", "UTF-32LE");
      char32_t cp[2] = {};
      char* in = const_cast<char*>(bytes.data());
      size_t inLeft = bytes.size();
      char* out = reinterpret_cast<char*>(cp);
      size_t outLeft = sizeof cp;
      if (!Converter::Valid(cd) ||
          iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
          outLeft != sizeof cp - sizeof(char32_t)) {
        return 0;
      }
      return cp[0];
    };
    for (int c = 1; c < 0x100; ++c) {
      single_[c] = decodeOne(std::string(1, static_cast<char>(c)));
      if (single_[c] != 0 && single_[c] < 0x10000 && encode_[single_[c]] == 0) {
        encode_[single_[c]] = static_cast<uint16_t>(c);
      }
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
        const char32_t cp = decodeOne(std::string_view(pair, 2));
        if (cp == 0) continue;
        const int code = (lead << 8) | trail;
        doubleByte_[code] = cp;
        if (cp < 0x10000 && encode_[cp] == 0) encode_[cp] = static_cast<uint16_t>(code);
      }
    }
  }

  std::array<char32_t, 256> single_;
  std::vector<char32_t> doubleByte_;  // by lead << 8 | trail; 0 where the pair is not a character
  std::vector<uint16_t> encode_;      // by code point (BMP); 0 where code page 936 lacks it
};

// Converts through code points: the codecs above where both sides have one, iconv otherwise.
std::string Convert(std::string_view bytes, const char* from, const char* to) {
  std::string out;
  out.reserve(bytes.size() * 2);
  const Codec toCodec = CodecOf(to);
  std::u32string pending;  // code points for iconv when the target has no codec of ours
  auto sink = [&](char32_t cp) {
    switch (toCodec) {
      case Codec::kUtf8:
        return EncodeUtf8(cp, out);
      case Codec::kUtf16Le:
        return EncodeUtf16(cp, out);
      case Codec::kGbk:
        return GbkTables::Get().Encode(cp, out);
      case Codec::kOther:
        pending += cp;
    }
  };
  switch (CodecOf(from)) {
    case Codec::kUtf8:
      DecodeUtf8(bytes, sink);
      break;
    case Codec::kUtf16Le:
      DecodeUtf16(bytes, sink);
      break;
    case Codec::kGbk:
      GbkTables::Get().Decode(bytes, sink);
      break;
    case Codec::kOther: {
      static const std::string kBad("\xFD\xFF\0\0", 4);  // U+FFFD in UTF-32LE
      for (char32_t cp :
           FromUtf32Bytes(IconvConvert(bytes, from, "UTF-32LE", CodeUnitWidth(from), kBad))) {
        sink(cp);
      }
    }
  }
  if (toCodec == Codec::kOther) return IconvConvert(Utf32Bytes(pending), "UTF-32LE", to, 4, "?");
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
  return Convert(bytes, fromCharset, toCharset);
}

std::string GbkToUtf8(std::string_view gbk) {
  return Convert(gbk, "CP936", "UTF-8");
}
std::string Utf8ToGbk(std::string_view utf8) {
  return Convert(utf8, "UTF-8", "CP936");
}
std::u16string GbkToUtf16(std::string_view gbk) {
  return ToU16(Convert(gbk, "CP936", "UTF-16LE"));
}
std::string Utf16ToGbk(std::u16string_view utf16) {
  return Convert(U16Bytes(utf16), "UTF-16LE", "CP936");
}
std::u16string Utf8ToUtf16(std::string_view utf8) {
  return ToU16(Convert(utf8, "UTF-8", "UTF-16LE"));
}
std::string Utf16ToUtf8(std::u16string_view utf16) {
  return Convert(U16Bytes(utf16), "UTF-16LE", "UTF-8");
}

}  // namespace platform
