/*
 * Re-encodes bytes in two passes over one stream: written as binary and read back as text in the
 * source charset, then written as text in the target charset and read back as binary. A refused
 * step ends the work with an empty result.
 */
#include "weblib/charset.h"

#include "platform/charset_stream.h"

namespace weblib {

std::string ConvertCharset(std::string_view bytes, std::string_view fromCharset,
                           std::string_view toCharset, std::optional<int64_t> startPosition) {
  using Type = platform::CharsetStream::StreamType;
  if (fromCharset.empty()) fromCharset = "UTF-8";
  if (toCharset.empty()) toCharset = "GBK";

  platform::CharsetStream stream;
  if (!stream.SetType(Type::kBinary) || !stream.Open() || !stream.Write(bytes)) return {};

  if (!stream.SetPosition(0) || !stream.SetType(Type::kText) || !stream.SetCharset(fromCharset)) {
    return {};
  }
  std::optional<std::u16string> text = stream.ReadText();
  if (!text) return {};

  if (!stream.Close() || !stream.Open() || !stream.SetCharset(toCharset) ||
      !stream.WriteText(*text)) {
    return {};
  }

  if (!stream.SetPosition(0) || !stream.SetType(Type::kBinary)) return {};
  // Moved after the switch back to binary, so the offset counts encoded bytes: 3 skips the UTF-8
  // mark EF BB BF.
  if (startPosition && !stream.SetPosition(*startPosition)) return {};
  return stream.Read().value_or(std::string());
}

}  // namespace weblib
