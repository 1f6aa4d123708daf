#pragma once

// The shared text rules of both programs. Texts are GBK bytes: positions are 1-based and count
// bytes, a double-byte character (lead byte 0x81-0xFE) counts 2, and a search never matches in
// the middle of one. Equality and order are plain byte comparisons.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace weblib {

// Stands for a double quote in the marker and pattern arguments of TextBetween and RegexMatcher.
inline constexpr std::string_view kQuoteMarker = "#引号";

// Byte length of the GBK character that starts at index i (0-based): 2 for a lead byte that has
// a following byte, else 1.
inline size_t GbkCharLength(std::string_view text, size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  return (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) ? 2 : 1;
}

// 1-based position of the first occurrence of pattern at or after start (default 1); a start
// inside a double-byte character means the next character. -1 when there is none, when either text
// is empty, or when start lies beyond the text. ignoreCase compares ASCII letters without regard to
// case.
int64_t FindText(std::string_view text, std::string_view pattern, int64_t start = 1,
                 bool ignoreCase = false);

// 1-based position of the last occurrence of pattern, -1 when there is none.
int64_t FindLastText(std::string_view text, std::string_view pattern);

// The part after the last occurrence of marker; empty when the marker does not occur.
std::string TextAfterLast(std::string_view text, std::string_view marker);

// The part before the first occurrence of marker; empty when the marker does not occur.
std::string TextBeforeFirst(std::string_view text, std::string_view marker);

// The text between the first start marker at or after startPosition (0 or 1: the beginning)
// and the next end marker after it; empty when either is missing. "#引号" in the markers
// stands for a double quote.
std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker, int64_t startPosition = 0, bool noCase = false);

// Replaces every occurrence of from (never inside a double-byte character).
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Pieces between separators: none for an empty text, an empty piece for adjacent separators
// and for a leading separator, no empty last piece for a trailing separator.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);

// Removes ASCII spaces and full-width spaces (A1 A1) at both ends; tabs and line breaks stay.
std::string TrimText(std::string_view text);

// The value of the leading decimal digits (leading blanks and a sign allowed), 0 when there are
// none; saturates at the 64-bit limits.
int64_t IntegerValue(std::string_view text);

// Lower-cases ASCII letters, leaving the bytes of double-byte characters as they are.
std::string ToLowerAscii(std::string_view text);

// Standard Base64 (RFC 4648) without line breaks.
std::string Base64Encode(std::string_view bytes);

// Decodes standard Base64, skipping white space as the platform decoder does; nullopt when the
// text holds anything else that is not Base64.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace weblib
