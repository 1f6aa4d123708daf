/*
 * Keeps one byte buffer and one position, where reads and writes start and which they then move
 * on. Text is converted only on its way in or out, through ConvertBytes, so the buffer holds plain
 * bytes whatever the type. To convert, a caller writes in one type, sets the position back to 0,
 * changes type or charset, and reads. Reading and writing need Open first; Close drops the bytes
 * but keeps type and charset.
 */
#include "platform/charset_stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>

#include "platform/codepage.h"

namespace platform {
namespace {

static_assert(std::endian::native == std::endian::little, "UTF-16LE is copied as char16_t");

struct NamedCharset {
  std::string_view name;  // lower case
  const char* iconvName;
  std::string_view byteOrderMark;
};

// The platform object's names for the charsets it knows. GBK and gb2312 are both code page
// 936; "unicode" is UTF-16 little-endian.
constexpr std::array kCharsets{
    NamedCharset{"utf-8", "UTF-8", "\xEF\xBB\xBF"},
    NamedCharset{"unicode", "UTF-16LE", "\xFF\xFE"},
    NamedCharset{"utf-16", "UTF-16LE", "\xFF\xFE"},
    NamedCharset{"unicodefffe", "UTF-16BE", "\xFE\xFF"},
    NamedCharset{"gbk", "CP936", ""},
    NamedCharset{"gb2312", "CP936", ""},
    NamedCharset{"gb18030", "GB18030", ""},
    NamedCharset{"big5", "CP950", ""},
    NamedCharset{"shift_jis", "CP932", ""},
    NamedCharset{"windows-1252", "CP1252", ""},
    NamedCharset{"iso-8859-1", "ISO-8859-1", ""},
    NamedCharset{"us-ascii", "ASCII", ""},
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The casts matter because std::tolower is undefined for negative values, which a plain char
  // from a non-ASCII name can have.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool CharsetStream::Open() {
  if (open_) return false;
  open_ = true;
  buffer_.clear();
  position_ = 0;
  return true;
}

bool CharsetStream::Close() {
  if (!open_) return false;
  open_ = false;
  buffer_.clear();
  position_ = 0;
  return true;
}

bool CharsetStream::SetType(StreamType type) {
  if (position_ != 0) return false;
  type_ = type;
  return true;
}

bool CharsetStream::SetCharset(std::string_view name) {
  if (position_ != 0) return false;
  auto it = std::find_if(kCharsets.begin(), kCharsets.end(),
                         [&](const NamedCharset& c) { return EqualsIgnoringCase(c.name, name); });
  if (it == kCharsets.end()) return false;
  // Both members point at string literals in the table, so they stay valid after this call without
  // a copy.
  charset_ = {it->iconvName, it->byteOrderMark};
  return true;
}

bool CharsetStream::SetPosition(int64_t position) {
  // The end itself is allowed, so a write there appends. Keeping the position within the buffer is
  // what lets substr and replace run without throwing out_of_range.
  if (!open_ || position < 0 || static_cast<uint64_t>(position) > buffer_.size()) return false;
  position_ = static_cast<size_t>(position);
  return true;
}

bool CharsetStream::Write(std::string_view bytes) {
  if (!open_ || type_ != StreamType::kBinary) return false;
  WriteAtPosition(bytes);
  return true;
}

std::optional<std::string> CharsetStream::Read() {
  if (!open_ || type_ != StreamType::kBinary) return std::nullopt;
  std::string bytes = buffer_.substr(position_);
  position_ = buffer_.size();
  return bytes;
}

std::optional<std::u16string> CharsetStream::ReadText() {
  if (!open_ || type_ != StreamType::kText) return std::nullopt;
  std::string_view bytes = std::string_view(buffer_).substr(position_);
  // Only a read from the very start drops the mark: in UTF-8 the bytes EF BB BF 41 give "A". The
  // mark must match the current charset, otherwise it is decoded as text.
  if (position_ == 0 && !charset_.byteOrderMark.empty() &&
      bytes.starts_with(charset_.byteOrderMark)) {
    bytes.remove_prefix(charset_.byteOrderMark.size());
  }
  const std::string utf16 = ConvertBytes(bytes, charset_.iconvName, "UTF-16LE");
  std::u16string text(utf16.size() / sizeof(char16_t), u'\0');
  std::memcpy(text.data(), utf16.data(), text.size() * sizeof(char16_t));
  position_ = buffer_.size();
  return text;
}

bool CharsetStream::WriteText(std::u16string_view text) {
  if (!open_ || type_ != StreamType::kText) return false;
  // Returning before the mark is built means an empty text leaves an empty stream empty.
  if (text.empty()) return true;
  std::string bytes = position_ == 0 ? std::string(charset_.byteOrderMark) : std::string();
  bytes +=
      ConvertBytes({reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)},
                   "UTF-16LE", charset_.iconvName);
  WriteAtPosition(bytes);
  return true;
}

void CharsetStream::WriteAtPosition(std::string_view bytes) {
  // Replaces only as many old bytes as exist: with 5 bytes in the buffer, position 3 and 4 new
  // bytes, 2 are overwritten, the buffer grows to 7 and the position becomes 7.
  buffer_.replace(position_, std::min(bytes.size(), buffer_.size() - position_), bytes);
  position_ += bytes.size();
}

}  // namespace platform
