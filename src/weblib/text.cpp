/*
 * Searches, cuts, trims and converts GBK byte texts, in which the second byte of a character can
 * equal an ASCII letter or a lead byte. FindOnBoundary is the core: finding, splitting, replacing
 * and cutting between markers rest on it, and it accepts a hit only where a character starts. Its
 * offsets count from 0; FindText and FindLastText turn them into 1-based positions, with -1 for no
 * hit, and the functions that cut by those positions take the 1 off again.
 */
#include "weblib/text.h"

#include <array>
#include <limits>

namespace weblib {
namespace {

constexpr size_t npos = std::string_view::npos;

// 0-based index of the first occurrence of pattern at or after from that starts on a character
// boundary; from itself is taken to be a boundary.
size_t FindOnBoundary(std::string_view text, std::string_view pattern, size_t from) {
  size_t boundary = from;
  size_t pos = from;
  for (;;) {
    size_t candidate = text.find(pattern, pos);
    if (candidate == npos) return npos;
    while (boundary < candidate) boundary += GbkCharLength(text, boundary);
    if (boundary == candidate) return candidate;
    // The hit lay inside a character, so the search resumes at the next boundary. For the bytes 81
    // 61 61 and the pattern 61, find gives 1, the walk steps from 0 to 2, and the second find
    // gives 2, which is a boundary.
    pos = boundary;
  }
}

bool IsAsciiSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size();) {
    size_t len = GbkCharLength(out, i);
    // A second byte may lie in the range of A to Z, as in 81 41, so only one-byte characters are
    // changed. The length stays the same, which lets FindText use offsets in the lowered copy for
    // the original.
    if (len == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    i += len;
  }
  return out;
}

int64_t FindText(std::string_view text, std::string_view pattern, int64_t start, bool ignoreCase) {
  if (text.empty() || pattern.empty()) return -1;
  if (start < 1) start = 1;
  if (start > static_cast<int64_t>(text.size())) return -1;
  // A start inside a double-byte character moves on to the next character boundary.
  size_t from = 0;
  while (from < static_cast<size_t>(start - 1)) from += GbkCharLength(text, from);
  size_t found;
  if (ignoreCase) {
    found = FindOnBoundary(ToLowerAscii(text), ToLowerAscii(pattern), from);
  } else {
    found = FindOnBoundary(text, pattern, from);
  }
  return found == npos ? -1 : static_cast<int64_t>(found) + 1;
}

int64_t FindLastText(std::string_view text, std::string_view pattern) {
  if (text.empty() || pattern.empty()) return -1;
  size_t last = npos;
  // Moves on by one character, not by the pattern's length, so overlapping occurrences count: "aa"
  // is last found in "aaa" at position 2.
  for (size_t pos = FindOnBoundary(text, pattern, 0); pos != npos;
       pos = FindOnBoundary(text, pattern, pos + GbkCharLength(text, pos))) {
    last = pos;
  }
  return last == npos ? -1 : static_cast<int64_t>(last) + 1;
}

std::string TextAfterLast(std::string_view text, std::string_view marker) {
  int64_t pos = FindLastText(text, marker);
  if (pos < 0) return {};
  return std::string(text.substr(pos - 1 + marker.size()));
}

std::string TextBeforeFirst(std::string_view text, std::string_view marker) {
  int64_t pos = FindText(text, marker);
  if (pos < 0) return {};
  return std::string(text.substr(0, pos - 1));
}

std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker, int64_t startPosition, bool noCase) {
  const std::string start = ReplaceAll(startMarker, kQuoteMarker, "\"");
  const std::string end = ReplaceAll(endMarker, kQuoteMarker, "\"");
  int64_t found = FindText(text, start, startPosition < 1 ? 1 : startPosition, noCase);
  if (found < 0) return {};
  // The 1-based position just after the start marker. In "a=[x]" with "[" and "]", found is 3, p
  // is 4 and endPos is 5, so one byte from offset 3 is returned. When the start marker ends the
  // text, p lies beyond it and FindText gives -1.
  int64_t p = found + static_cast<int64_t>(start.size());
  int64_t endPos = FindText(text, end, p, noCase);
  if (endPos < 0) return {};
  return std::string(text.substr(p - 1, endPos - p));
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t found = FindOnBoundary(text, from, 0); found != npos;
       found = FindOnBoundary(text, from, pos)) {
    out.append(text.substr(pos, found - pos)).append(to);
    // The search goes on in the source after the hit, so inserted text is not searched again: "aa"
    // to "a" turns "aaaa" into "aa".
    pos = found + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  if (separator.empty()) return {std::string(text)};
  size_t pos = 0;
  for (;;) {
    size_t found = FindOnBoundary(text, separator, pos);
    if (found == npos) {
      if (pos < text.size()) pieces.emplace_back(text.substr(pos));
      return pieces;
    }
    pieces.emplace_back(text.substr(pos, found - pos));
    pos = found + separator.size();
  }
}

std::string TrimText(std::string_view text) {
  auto spaceLength = [&](size_t i) -> size_t {
    if (text[i] == ' ') return 1;
    if (GbkCharLength(text, i) == 2 && static_cast<unsigned char>(text[i]) == 0xA1 &&
        static_cast<unsigned char>(text[i + 1]) == 0xA1) {
      return 2;
    }
    return 0;
  };
  size_t begin = 0;
  while (begin < text.size()) {
    size_t len = spaceLength(begin);
    if (len == 0) break;
    begin += len;
  }
  // Walk forward over characters so a trailing A1 A1 is only taken on a character boundary.
  size_t end = begin;
  for (size_t i = begin; i < text.size();) {
    size_t len = GbkCharLength(text, i);
    // The end moves only past characters that are not spaces, so inner spaces stay and a text of
    // spaces alone gives the empty text.
    if (spaceLength(i) == 0) end = i + len;
    i += len;
  }
  return std::string(text.substr(begin, end - begin));
}

int64_t IntegerValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // Tested before multiplying, since signed overflow is undefined. With 922337203685477580 read
    // so far, a next digit 7 still fits and 8 saturates; after a minus sign that gives the
    // minimum, which is exactly the value of those digits.
    if (value > (kMax - digit) / 10) return negative ? std::numeric_limits<int64_t>::min() : kMax;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

std::string Base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    // A last group of one or two bytes is filled up with zero bits and "=": the single byte 4D
    // gives the indexes 19 and 16, hence "TQ==".
    out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  static const std::array<int8_t, 256> kValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    const std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < alphabet.size(); ++i) {
      values[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    }
    return values;
  }();
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  bool padding = false;
  for (unsigned char c : text) {
    if (IsAsciiSpace(c)) continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    int8_t value = kValues[c];
    if (value < 0 || padding) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xFF);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  if (count == 1) return std::nullopt;
  // Two leftover characters hold 12 bits, the low 4 of them filler: "TQ" is 19 and 16, so bits is
  // 1232, and 1232 >> 4 is 77, the letter M. Three hold 18 bits with 2 of filler; a single one has
  // too few for a byte.
  if (count == 2) out += static_cast<char>((bits >> 4) & 0xFF);
  if (count == 3) {
    out += static_cast<char>((bits >> 10) & 0xFF);
    out += static_cast<char>((bits >> 2) & 0xFF);
  }
  return out;
}

}  // namespace weblib
